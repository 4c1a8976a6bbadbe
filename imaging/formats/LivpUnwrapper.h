#pragma once
// A LIVP (a Live Photo downloaded from a cloud service as one file) is a ZIP archive holding the
// still image (HEIC or JPEG) and a short movie. This unwrapper yields the still, chosen by its
// content, and never extracts anything else. Entry counts and sizes are bounded before reading.
#include <cstdint>
#include <string>

#include "ImageCodec.h"

namespace quill {

class LivpUnwrapper : public IImageUnwrapper {
public:
    bool Unwrap(const uint8_t* data, size_t size, std::string& out, std::string& extensionHint, std::string& error) override;

    // The still-image kind of the first bytes of a file: "jpg", "heic", "avif", "png", or empty
    // when they are no still image (a movie, or unknown).
    static std::string SniffStill(const uint8_t* head, size_t size);

    static constexpr uint64_t kMaxEntries = 4096;
    static constexpr uint64_t kMaxStillBytes = 256ull << 20;
};

}  // namespace quill
