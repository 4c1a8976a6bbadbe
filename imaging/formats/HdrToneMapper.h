#pragma once
// Turns HDR pixels (PQ or HLG transfer, as camera HEIF files carry them) into SDR sRGB for
// ordinary outputs: the transfer is undone to light in nits, BT.2020 primaries are converted to
// BT.709/sRGB, light up to 80% of reference white (203 nits) is kept and brighter light is rolled off
// smoothly towards the assumed peak of 1000 nits, and the sRGB curve is applied. Works on 16-bit RGB or RGBA buffers in place.
#include "PixelBuffer.h"

namespace quill {

class HdrToneMapper {
public:
    enum class Transfer { PQ, HLG };

    // False (buffer untouched) when the buffer is not 16-bit RGB(A).
    static bool Apply(PixelBuffer& image, Transfer transfer, bool bt2020Primaries);

    static constexpr double kReferenceWhiteNits = 203;
    static constexpr double kPeakNits = 1000;
};

}  // namespace quill
