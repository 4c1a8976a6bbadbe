#pragma once
// Reads FLIF files (FLIF16 bitstream): still images, or the first frame of an animation.
#include "ImageCodec.h"

namespace quill {

class FlifDecoder : public IImageDecoder {
public:
    bool Probe(const uint8_t* data, size_t size, ProbeResult& out, std::string& error) override;
    bool Decode(const uint8_t* data, size_t size, PixelBuffer& out, CodecProgress* progress, const DecodeLimits& limits,
                std::string& error) override;
};

}  // namespace quill
