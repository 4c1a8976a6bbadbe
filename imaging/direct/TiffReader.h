#pragma once
// Plain TIFF through libtiff without ImageMagick: stripped, contiguous, 8- or 16-bit grey or
// RGB (with an unassociated alpha at most), upright. Decoded to 8 bits for the 8-bit writers.
#include <optional>
#include <string>

#include "ImageCodec.h"
#include "SourceFacts.h"

namespace quill {

class TiffReader {
public:
    // Facts of the first image; nullopt for every other kind of TIFF (tiles, planes, palettes,
    // CMYK, YCbCr, floats, associated alpha, an orientation other than top-left, an unknown
    // compression), which ImageMagick then reads.
    static std::optional<SourceFacts> Inspect(const uint8_t* data, size_t size);
    // The same from a file, reading only its directory (often at the end, after the pixels).
    static std::optional<SourceFacts> InspectFile(const std::string& path);
    // The first image as 8-bit samples (16-bit ones rounded), with ICC, XMP and resolution.
    static bool Decode(const uint8_t* data, size_t size, PixelBuffer& out, CodecProgress* progress, std::string& error);
    // The same straight from the file, strip by strip, without holding the whole file.
    static bool DecodeFile(const std::string& path, PixelBuffer& out, CodecProgress* progress, std::string& error);
};

}  // namespace quill
