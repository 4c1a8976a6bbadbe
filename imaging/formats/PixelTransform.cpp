/*
 * Turns a PixelBuffer upright for an EXIF orientation. Each output pixel is copied from its mapped
 * source position into a new buffer, which then replaces the data; orientations 5 to 8 also swap
 * width and height.
 */
#include "PixelTransform.h"

#include <cstring>
#include <utility>

namespace quill {

void PixelTransform::Orient(PixelBuffer& image, int o) {
    if (o < 2 || o > 8) return;
    const bool transpose = o >= 5;
    const uint32_t w = image.width, h = image.height;
    // For orientation 6 on a 4x3 image, ow = 3 and oh = 4.
    const uint32_t ow = transpose ? h : w, oh = transpose ? w : h;
    const size_t px = image.channels * image.BytesPerSample();
    std::vector<uint8_t> result(image.data.size());
    for (uint32_t y = 0; y < oh; ++y) {
        for (uint32_t x = 0; x < ow; ++x) {
            // Source coordinates of output pixel (x, y) for each EXIF orientation.
            uint32_t sx = 0, sy = 0;
            switch (o) {
            case 2:
                sx = w - 1 - x;
                sy = y;
                break;
            case 3:
                sx = w - 1 - x;
                sy = h - 1 - y;
                break;
            case 4:
                sx = x;
                sy = h - 1 - y;
                break;
            case 5:
                sx = y;
                sy = x;
                break;
            case 6:
                sx = y;
                sy = h - 1 - x;
                break;
            case 7:
                sx = w - 1 - y;
                sy = h - 1 - x;
                break;
            case 8:
                sx = w - 1 - y;
                sy = x;
                break;
            }
            // Whole pixels (channels times bytes per sample) are copied, so any depth works. For
            // orientation 6 on a 4x3 source, output (0,0) reads source (0,2), the bottom-left
            // pixel.
            std::memcpy(&result[(size_t(y) * ow + x) * px], &image.data[(size_t(sy) * w + sx) * px], px);
        }
    }
    image.data = std::move(result);
    image.width = ow;
    image.height = oh;
}

}  // namespace quill
