#pragma once
// Reads Wavefront RLA images (also written by 3ds Max and other renderers): a 740-byte header,
// a table of scanline offsets, and per scanline each channel run-length encoded. Colour (grey or
// RGB) and the first matte channel are read as alpha; auxiliary channels (depth and such) are
// skipped. Up to 8 bits per sample give 8-bit buffers, 9 to 16 bits give 16-bit buffers.
// Renderers write premultiplied colour; it is divided out when the data is consistent with that.
#include <string>

#include "ImageCodec.h"

namespace quill {

class RlaDecoder : public IImageDecoder {
public:
    bool Probe(const uint8_t* data, size_t size, ProbeResult& out, std::string& error) override;
    bool Decode(const uint8_t* data, size_t size, PixelBuffer& out, CodecProgress* progress, const DecodeLimits& limits,
                std::string& error) override;
};

}  // namespace quill
