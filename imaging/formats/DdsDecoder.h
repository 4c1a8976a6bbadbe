#pragma once
// Reads DirectDraw Surface textures: the first mipmap level of the first surface (cube maps and
// arrays give their first face). Block-compressed BC1 to BC5 and BC7 (under their FourCC or a
// DX10 header), uncompressed channels described by bit masks (RGB, RGBA, 15- and 16-bit colour,
// luminance with or without alpha, alpha only), 8-bit palettes and the common DX10 8-bit
// formats. HDR (BC6H, float) and signed formats are refused by name.
#include <string>

#include "ImageCodec.h"

namespace quill {

class DdsDecoder : public IImageDecoder {
public:
    bool Probe(const uint8_t* data, size_t size, ProbeResult& out, std::string& error) override;
    bool Decode(const uint8_t* data, size_t size, PixelBuffer& out, CodecProgress* progress, const DecodeLimits& limits,
                std::string& error) override;
};

}  // namespace quill
