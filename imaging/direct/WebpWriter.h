#pragma once
// WebP through libwebp with ImageMagick's settings (lossy at the given quality, lossless at
// 100), ICC, EXIF and XMP carried over in the extended container.
#include <string>

#include "ImageCodec.h"

namespace quill {

class WebpWriter {
public:
    // 8-bit images of 1 to 4 channels.
    static bool Encode(const PixelBuffer& image, const EncodeOptions& options, std::string& out, CodecProgress* progress,
                       std::string& error);

private:
    static bool AddMetadata(const PixelBuffer& image, std::string& out, std::string& error);
};

}  // namespace quill
