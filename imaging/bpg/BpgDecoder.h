#pragma once
// Reads BPG files: our own container parser, HEVC decoding by libde265 (colour and alpha are
// two streams), then conversion to RGB(A). Animations yield their first frame.
#include "ImageCodec.h"

namespace quill::bpg {

struct BpgHeader;

class BpgDecoder : public IImageDecoder {
public:
    bool Probe(const uint8_t* data, size_t size, ProbeResult& out, std::string& error) override;
    bool Decode(const uint8_t* data, size_t size, PixelBuffer& out, CodecProgress* progress, const DecodeLimits& limits,
                std::string& error) override;

    // Checks the picture against the limits before anything is allocated for it.
    static bool CheckLimits(const BpgHeader& header, const DecodeLimits& limits, std::string& error);
};

}  // namespace quill::bpg

namespace quill {
using bpg::BpgDecoder;
}
