// libFuzzer entry: the whole BPG decode path on arbitrary bytes, with limits small enough that
// a forged size is refused rather than allocated.
#include <cstddef>
#include <cstdint>
#include <string>

#include "BpgDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quill::BpgDecoder decoder;
    quill::DecodeLimits limits;
    limits.maxPixels = 4u << 20;
    limits.maxDimension = 8192;
    limits.maxBytes = 256u << 20;
    std::string error;
    quill::ProbeResult probe;
    decoder.Probe(data, size, probe, error);
    quill::PixelBuffer image;
    decoder.Decode(data, size, image, nullptr, limits, error);
    return 0;
}
