#pragma once
// What ImageMagick's BMP reader gets wrong, put right around it: header sizes no BMP version
// has are refused, and bit-field channels other than 8 bits wide are scaled to the full range
// (ImageMagick reads a 4-bit 15 as 240 and a 1-bit alpha as 128).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <magick/MagickCore.h>

namespace quill {

class BmpFields {
public:
    // Why the file must be refused; empty when it may be read.
    static std::string Refusal(const uint8_t* data, size_t size);
    // The R, G, B, A masks of a 16- or 32-bit bit-field BMP; nothing for other BMPs.
    static std::optional<std::array<uint32_t, 4>> Masks(const uint8_t* data, size_t size);
    // Rescales the channels of `image` whose mask is not 8 bits wide (up to 16).
    static void Widen(Image* image, const std::array<uint32_t, 4>& masks);
};

}  // namespace quill
