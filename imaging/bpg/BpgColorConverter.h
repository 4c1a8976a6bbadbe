#pragma once
// Turns the decoded planes of a BPG picture into interleaved RGB(A) or grey(+alpha) pixels:
// chroma upsampling with the format's siting, YCbCr (BT.601/709/2020), YCgCo or RGB planes,
// full or limited range, straight or premultiplied alpha, and CMYK's W plane.
// Output is 8-bit for 8-bit pictures and 16-bit (full 16-bit scale) above.
#include <functional>
#include <string>
#include <vector>

#include "BpgHeader.h"
#include "PixelBuffer.h"
#include "SamplePlane.h"

namespace quill::bpg {

class BpgColorConverter {
public:
    // Called with the number of rows done; returns false to cancel.
    using RowProgress = std::function<bool(uint32_t rowsDone)>;

    // `colour` holds 1 plane (gray) or 3 (Y, Cb, Cr as stored); `fourth` is the alpha or W plane
    // when the header announces one, else null. Sets size, channels, depth and data of `out`.
    static bool Convert(const BpgHeader& header, const std::vector<SamplePlane>& colour, const SamplePlane* fourth,
                        PixelBuffer& out, const RowProgress& progress, std::string& error);

    static uint32_t OutputChannels(const BpgHeader& header);
};

}  // namespace quill::bpg
