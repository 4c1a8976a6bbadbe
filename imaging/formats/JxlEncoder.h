#pragma once
// Writes JPEG XL with libjxl: 8-bit sources at 8 bits, deeper ones at 16, grey kept grey, alpha,
// ICC profile, EXIF and XMP carried (the metadata in boxes of the container).
//
// Quality 100 is lossless; below it the distance is fitted so that quality q looks at least as
// good as JPEG at q (see QualityScale.h), up to libjxl's largest distance, 25, at quality 1.
// A lossless image too large for the memory budget is written in tiles (see TileSide).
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
    // Lossless images that do not fit `maxBytes` whole are written as square tiles of this side
    // (the largest power of two between these that fits); 0: as one frame.
    static constexpr uint32_t kLargestTile = 4096, kSmallestTile = 256;
    static uint32_t TileSide(const PixelBuffer& image, bool lossless, uint64_t maxBytes);
};

}  // namespace quill
