#include "HdrToneMapper.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quill {
namespace {

// SMPTE ST 2084 (PQ) signal to nits.
double PqToNits(double e) {
    constexpr double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128;
    constexpr double c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
    const double p = std::pow(e, 1 / m2);
    return 10000 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1);
}

// ARIB STD-B67 (HLG) signal to relative scene light 0..1.
double HlgToScene(double e) {
    constexpr double a = 0.17883277, b = 0.28466892, c = 0.55991073;
    return e <= 0.5 ? e * e / 3 : (std::exp((e - c) / a) + b) / 12;
}

// Luminance up to the knee (in units of reference white) passes unchanged; above it, an extended
// Reinhard curve compresses the rest so that the peak reaches 1 and reference white about 0.9.
constexpr double kKnee = 0.8;
double RollOff(double y, double peak) {
    const double t = (y - kKnee) / (1 - kKnee), tMax = (peak - kKnee) / (1 - kKnee);
    return kKnee + (1 - kKnee) * t * (1 + t / (tMax * tMax)) / (1 + t);
}

double SrgbEncode(double v) { return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055; }

constexpr double kBt2020ToBt709[3][3] = {
    {1.660491, -0.587641, -0.072850},
    {-0.124550, 1.132900, -0.008349},
    {-0.018151, -0.100579, 1.118730},
};

}  // namespace

bool HdrToneMapper::Apply(PixelBuffer& image, Transfer transfer, bool bt2020Primaries) {
    if (image.depth != 16 || (image.channels != 3 && image.channels != 4)) return false;
    // The signal-to-light curve for every 16-bit code, in nits (HLG: before its system gamma).
    std::vector<float> light(65536);
    for (size_t i = 0; i < light.size(); ++i) {
        const double e = double(i) / 65535;
        light[i] = float(transfer == Transfer::PQ ? PqToNits(e) : HlgToScene(e));
    }
    const double whitePoint = kPeakNits / kReferenceWhiteNits;  // in units of reference white
    const size_t pixels = size_t(image.width) * image.height;
    uint16_t* s = image.Samples16();
    for (size_t p = 0; p < pixels; ++p, s += image.channels) {
        double rgb[3] = {light[s[0]], light[s[1]], light[s[2]]};
        if (transfer == Transfer::HLG) {
            // HLG's display rendering at 1000 nits: system gamma 1.2 on BT.2020 luminance.
            const double ys = 0.2627 * rgb[0] + 0.6780 * rgb[1] + 0.0593 * rgb[2];
            const double gain = kPeakNits * (ys > 0 ? std::pow(ys, 0.2) : 0);
            for (double& c : rgb) c *= gain;
        }
        if (bt2020Primaries) {
            const double in[3] = {rgb[0], rgb[1], rgb[2]};
            for (int r = 0; r < 3; ++r)
                rgb[r] = kBt2020ToBt709[r][0] * in[0] + kBt2020ToBt709[r][1] * in[1] + kBt2020ToBt709[r][2] * in[2];
        }
        for (double& c : rgb) c = std::max(c, 0.0) / kReferenceWhiteNits;
        const double y = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
        const double scale = y > kKnee ? RollOff(y, whitePoint) / y : 1;
        for (int c = 0; c < 3; ++c)
            s[c] = uint16_t(std::lround(std::clamp(SrgbEncode(std::min(rgb[c] * scale, 1.0)), 0.0, 1.0) * 65535));
    }
    return true;
}

}  // namespace quill
