#pragma once
// Writes JPEG XL with libjxl: 8-bit sources at 8 bits, deeper ones at 16, grey kept grey, alpha,
// ICC profile, EXIF and XMP carried (the metadata in boxes of the container).
//
// Quality maps to libjxl's distance as cjxl maps its --quality: 100 is lossless, 30..99 give
// distance 0.1 + (100 - q) * 0.09, lower qualities grow it quickly (6.4 + 2.5^((30 - q) / 5) / 6.25) up to libjxl's largest, 25.
#include <string>

#include "ImageCodec.h"

namespace quill {

class JxlEncoder : public IImageEncoder {
public:
    bool Encode(const PixelBuffer& image, const EncodeOptions& options, std::string& out, CodecProgress* progress,
                std::string& error) override;

    // 0 means lossless.
    static float DistanceFor(int quality);
    static constexpr float kLargestDistance = 25.0f;  // libjxl takes no larger one
    // Memory libjxl needs per pixel besides the source (its planes are float), measured on photos
    // (a 6000 x 4000 photo at effort 6: 1.07 GB lossy, 1.67 GB lossless).
    static constexpr uint64_t kWorkingBytesPerPixel = 48;
    static constexpr uint64_t kLosslessBytesPerPixel = 72;
};

}  // namespace quill
