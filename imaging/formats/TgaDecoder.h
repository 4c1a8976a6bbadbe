#pragma once
// Reads Truevision TGA images: colour-mapped, true-colour and greyscale, raw or run-length
// encoded (runs may cross scanlines), all four origins. The descriptor's attribute bits say
// whether 16- and 32-bit pixels carry alpha; grey pixels of 16 bits are grey + alpha. An alpha
// channel that is zero everywhere means "no alpha", as many writers leave it.
#include <string>

#include "ImageCodec.h"

namespace quill {

class TgaDecoder : public IImageDecoder {
public:
    bool Probe(const uint8_t* data, size_t size, ProbeResult& out, std::string& error) override;
    bool Decode(const uint8_t* data, size_t size, PixelBuffer& out, CodecProgress* progress, const DecodeLimits& limits,
                std::string& error) override;
};

}  // namespace quill
