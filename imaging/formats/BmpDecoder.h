#pragma once
// The BMPs ImageMagick's reader gets wrong, read as their writers meant: 16- and 32-bit pixels
// with bit fields of any width widened exactly to the full range (and the unused bits of a
// 32-bit pixel never taken for alpha unless an alpha mask says so), and OS/2 2.x bitmaps, whose
// colour tables hold four bytes an entry. A bitmap array ("BA") is read as its first bitmap.
// Probe refuses every other BMP (palette and 24-bit Windows bitmaps, compressed ones), which
// ImageMagick reads well.
#include <cstdint>
#include <string>

#include "ImageCodec.h"

namespace quill {

class BmpDecoder : public IImageDecoder {
public:
    bool Probe(const uint8_t* data, size_t size, ProbeResult& out, std::string& error) override;
    bool Decode(const uint8_t* data, size_t size, PixelBuffer& out, CodecProgress* progress, const DecodeLimits& limits,
                std::string& error) override;
};

}  // namespace quill
