#pragma once
// Conversions between our PixelBuffer and ImageMagick images, profiles included.
#include <magick/MagickCore.h>

#include <string>

#include "PixelBuffer.h"

namespace quill {

class PixelBridge {
public:
    // New ImageMagick image with the buffer's pixels and its ICC, EXIF and XMP attached as
    // profiles. Null with `error` set on failure.
    static Image* ToMagick(const PixelBuffer& buffer, std::string& error);
    // Exports grey, grey+alpha, RGB or RGBA at 8 or 16 bits (whatever holds the image without
    // loss), converting other colour spaces to sRGB, with profiles copied.
    static bool FromMagick(const Image* image, PixelBuffer& out, std::string& error);

private:
    static const char* MapFor(uint32_t channels);
    static void AttachProfiles(const PixelBuffer& buffer, Image* image);
    static void CopyProfiles(const Image* image, PixelBuffer& out);
};

}  // namespace quill
