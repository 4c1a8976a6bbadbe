#pragma once
// A text or image mark drawn over the output, after resizing, on both routes: into an
// ImageMagick image and into the direct path's pixels.
#include <magick/MagickCore.h>

#include <cstdint>
#include <string>
#include <vector>

#include "PixelBuffer.h"
#include "WatermarkStyle.h"

namespace quill {

class Watermark {
public:
    // Checks the ranges; false with `error` set when one is out.
    static bool Valid(const WatermarkStyle& style, std::string& error);
    // Draws the mark over `image` (all frames); false with `error` set.
    static bool Apply(const WatermarkStyle& style, Image* image, std::string& error);
    static bool Apply(const WatermarkStyle& style, PixelBuffer& pixels, std::string& error);

    // The mark for an output of `width` x `height`: 8-bit RGBA with the opacity applied, and
    // where its top-left corner goes. Exposed for tests.
    struct Mark {
        uint32_t width = 0, height = 0;
        std::vector<uint8_t> rgba;
        int64_t x = 0, y = 0;
    };
    static bool Render(const WatermarkStyle& style, uint32_t width, uint32_t height, Mark& mark, std::string& error);
};

}  // namespace quill
