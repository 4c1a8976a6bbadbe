#pragma once
// Turns pixels upright according to an EXIF orientation value (1..8).
#include "PixelBuffer.h"

namespace quill {

class PixelTransform {
public:
    // Values outside 2..8 leave the buffer unchanged.
    static void Orient(PixelBuffer& image, int exifOrientation);
};

}  // namespace quill
