#pragma once
// Writes a one-page PDF showing the image at its resolution (72 ppi when it has none): the
// system policy forbids ImageMagick's PDF coder. Pixels are Flate-compressed; alpha becomes a
// soft mask.
#include "ImageCodec.h"

namespace quill {

class PdfWriter : public IImageEncoder {
public:
    bool Encode(const PixelBuffer& image, const EncodeOptions& options, std::string& out, CodecProgress* progress,
                std::string& error) override;

private:
    // Colour (or grey) samples and alpha samples as separate planes, big-endian for 16 bits.
    static void SplitPlanes(const PixelBuffer& image, std::string& colour, std::string& alpha);
    static bool Deflate(const std::string& in, std::string& out, CodecProgress* progress, std::string& error);
};

}  // namespace quill
