// libFuzzer entry: any bytes must decode or fail cleanly; whatever decodes must survive a round
// trip through our encoder unchanged.
#include <cstdlib>

#include "FlifDecoder.h"
#include "FlifEncoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quill::FlifDecoder decoder;
    quill::ProbeResult probe;
    std::string error;
    decoder.Probe(data, size, probe, error);

    quill::DecodeLimits limits;  // small, so that forged sizes cannot exhaust the fuzzer's memory
    limits.maxPixels = 1u << 18;
    limits.maxBytes = 64u << 20;
    quill::PixelBuffer image;
    if (!decoder.Decode(data, size, image, nullptr, limits, error)) {
        if (error.empty()) abort();
        return 0;
    }
    if (image.ByteSize() != image.data.size()) abort();
    std::string file;
    if (!quill::FlifEncoder().Encode(image, {}, file, nullptr, error)) abort();
    quill::PixelBuffer again;
    if (!decoder.Decode(reinterpret_cast<const uint8_t*>(file.data()), file.size(), again, nullptr, limits, error)) abort();
    if (again.data != image.data || again.channels != image.channels) abort();
    return 0;
}
