#pragma once
// Writes an SVG document of the image's pixel size that embeds the image as PNG data:
// ImageMagick reports success for raster SVG output here but writes no file.
#include "ImageCodec.h"

namespace quill {

class SvgWriter : public IImageEncoder {
public:
    bool Encode(const PixelBuffer& image, const EncodeOptions& options, std::string& out, CodecProgress* progress,
                std::string& error) override;

    static std::string Base64(const std::string& bytes);

private:
    static bool EncodePng(const PixelBuffer& image, std::string& png, std::string& error);
};

}  // namespace quill
