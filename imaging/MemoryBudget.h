#pragma once
// How much memory one conversion may use. Every decode checks a header's declared size against
// it before allocating; the helper process that converts is held to it by the system too.
#include <cstdint>
#include <string>

namespace quill {

class MemoryBudget {
public:
    // Bytes a pixel may take at most along the way, in memory and in ImageMagick's disk cache:
    // writing a palette image, ImageMagick holds three copies of it at 10 bytes a pixel (colour
    // and index), beside the 8-bit buffer our decoders filled.
    static constexpr uint64_t kBytesPerPixel = 32;
    static constexpr uint64_t kMaxDefault = 4ull << 30;
    static constexpr uint64_t kMin = 64ull << 20;
    // Of a budget the user did not choose, at most this much pixel memory is held in memory, so
    // that one file keeps the whole program under 2 GB; the rest goes to ImageMagick's disk cache.
    static constexpr uint64_t kDefaultInMemory = 1ull << 30;
    // Resident memory a helper may hold beyond its pixels: code, libraries, encoders' state.
    static constexpr uint64_t kChosenSlack = 1ull << 30;
    static constexpr uint64_t kDefaultSlack = 512ull << 20;

    // The budget in force: the one set, else the default.
    static uint64_t Bytes();
    // `chosen`: the user asked for this budget, rather than the program working one out; 0 goes
    // back to the default.
    static void Set(uint64_t bytes, bool chosen);
    static bool Chosen();
    // Pixel memory one conversion may hold in memory: a chosen budget whole, at most
    // kDefaultInMemory of any other. Our decoders refuse buffers beyond it.
    static uint64_t InMemory();
    // Memory ImageMagick's pixel caches may take, in memory and again in mapped files; images
    // beyond it are cached on disk (up to the budget).
    static uint64_t MagickMemory();
    // What the program lets a helper hold resident before it stops it.
    static uint64_t Resident();
    // The machine's memory / (workers + 1), at most 4 GiB; workers as the program's default.
    static uint64_t Default();
    // True when width x height pixels fit; else `error` names the size and the budget.
    static bool Allows(uint64_t width, uint64_t height, std::string& error);
    static std::string Describe(uint64_t bytes);
};

}  // namespace quill
