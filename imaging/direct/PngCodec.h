#pragma once
// PNG without ImageMagick: header facts from the chunks, decoding to 8 bits with libpng, and an
// own 8-bit writer (vectorised adaptive row filters, RunLengthDeflate) that is several times
// faster than ImageMagick's at a smaller size on photographs.
#include <optional>
#include <string>

#include "ImageCodec.h"
#include "SourceFacts.h"

namespace quill {

class PngCodec {
public:
    // Facts from IHDR and the chunks before the image data; nullopt for a file that is not a
    // PNG or carries EXIF (whose orientation only ImageMagick's reader interprets).
    static std::optional<SourceFacts> Inspect(const uint8_t* data, size_t size);
    // Any PNG to 8-bit grey, grey+alpha, RGB or RGBA (palettes and transparency expanded,
    // 16-bit samples rounded), with its ICC profile and resolution.
    static bool Decode(const uint8_t* data, size_t size, PixelBuffer& out, CodecProgress* progress, std::string& error);
    // 8-bit images of 1 to 4 channels.
    static bool Encode(const PixelBuffer& image, const EncodeOptions& options, std::string& out, CodecProgress* progress,
                       std::string& error);
};

}  // namespace quill
