#pragma once
// WebP through libwebp (lossy at the quality fitted to JPEG's, near-lossless from 91, where lossy
// WebP cannot look as good as JPEG, lossless at 100 with cwebp's default effort), ICC, EXIF and XMP carried over in the extended container with its flags set. Every
// WebP output is written here: ImageMagick's coder names the XMP chunk wrongly.
#include <string>

#include "ImageCodec.h"

namespace quill {

class WebpWriter : public IImageEncoder {
public:
    // Images of 1 to 4 channels; 16-bit samples are rounded to 8 bits first.
    bool Encode(const PixelBuffer& image, const EncodeOptions& options, std::string& out, CodecProgress* progress,
                std::string& error) override;
    // libwebp's lossy quality for our quality setting (see QualityScale.h).
    static double Quality(int quality);
    // libwebp's near-lossless level for qualities from kNearLosslessFrom to 99.
    static int NearLossless(int quality);
    static constexpr int kSharpYuvFrom = 90, kNearLosslessFrom = 91;
    // 8-bit images of 1 to 4 channels.
    static bool EncodeEight(const PixelBuffer& image, const EncodeOptions& options, std::string& out, CodecProgress* progress,
                            std::string& error);

private:
    static bool AddMetadata(const PixelBuffer& image, std::string& out, std::string& error);
};

}  // namespace quill
