#pragma once
// How much memory one conversion may use. Every decode checks a header's declared size against
// it before allocating; the helper process that converts is held to it by the system too.
#include <cstdint>
#include <string>

namespace quill {

class MemoryBudget {
public:
    // Bytes a decoded pixel may take at most along the way: our decoders' 8-bit RGBA buffer
    // plus ImageMagick's 16-bit copy of it.
    static constexpr uint64_t kBytesPerPixel = 12;
    static constexpr uint64_t kMaxDefault = 4ull << 30;
    static constexpr uint64_t kMin = 64ull << 20;

    // The budget in force: the one set, else the default.
    static uint64_t Bytes();
    // 0 goes back to the default.
    static void Set(uint64_t bytes);
    // The machine's memory / (workers + 1), at most 4 GiB; workers as the program's default.
    static uint64_t Default();
    // True when width x height pixels fit; else `error` names the size and the budget.
    static bool Allows(uint64_t width, uint64_t height, std::string& error);
    static std::string Describe(uint64_t bytes);
};

}  // namespace quill
