#pragma once
// Photoshop documents in indexed colour (PSD and PSB, 8 bits), which ImageMagick 6 refuses: the
// merged image, raw or PackBits-compressed, through the document's 256-entry palette; the
// transparency index of the image resources, when there is one, is transparent. Other colour
// modes are left to ImageMagick (Probe refuses them).
#include <string>

#include "ImageCodec.h"

namespace quill {

class PsdIndexedDecoder : public IImageDecoder {
public:
    bool Probe(const uint8_t* data, size_t size, ProbeResult& out, std::string& error) override;
    bool Decode(const uint8_t* data, size_t size, PixelBuffer& out, CodecProgress* progress, const DecodeLimits& limits,
                std::string& error) override;
};

}  // namespace quill
