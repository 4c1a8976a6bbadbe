#pragma once
// Reads GIMP's XCF files (the old "file" version up to the 64-bit-offset versions of GIMP 2.10
// and later): the visible layers, with their offsets, opacity and applied layer masks, are
// composited over a transparent canvas of the image's size with the normal blend mode (other
// blend modes are drawn as normal). Layers inside hidden groups stay hidden. RGB, grey and
// indexed images; 8/16/32-bit integer, half, float and double precision, uncompressed, RLE or
// zlib tiles. 8-bit files give 8-bit buffers, everything else 16-bit.
#include <string>

#include "ImageCodec.h"

namespace quill {

class XcfDecoder : public IImageDecoder {
public:
    bool Probe(const uint8_t* data, size_t size, ProbeResult& out, std::string& error) override;
    bool Decode(const uint8_t* data, size_t size, PixelBuffer& out, CodecProgress* progress, const DecodeLimits& limits,
                std::string& error) override;

    static constexpr uint32_t kMaxLayers = 10000;
};

}  // namespace quill
