#pragma once
// Reads lossless JPEG (process 14, SOF3), which the system's libjpeg cannot: Huffman-coded
// differences from one of seven predictors, 2 to 16 bits per sample, any number of scans and
// restart intervals. Samples of up to 8 bits give 8-bit buffers; wider ones keep their values
// in 16-bit buffers, as medical viewers show them. Components must not be subsampled.
#include <string>

#include "ImageCodec.h"

namespace quill {

class LosslessJpegDecoder : public IImageDecoder {
public:
    bool Probe(const uint8_t* data, size_t size, ProbeResult& out, std::string& error) override;
    bool Decode(const uint8_t* data, size_t size, PixelBuffer& out, CodecProgress* progress, const DecodeLimits& limits,
                std::string& error) override;
};

}  // namespace quill
