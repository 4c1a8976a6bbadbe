#pragma once
// Colour profiles made with lcms2 at test time: an RGB profile from its white point, primaries
// and one tone curve for all three channels, as the bytes a file would embed.
#include <lcms2.h>

#include <cstdint>
#include <vector>

namespace norvale::test {

inline std::vector<uint8_t> RgbProfile(const cmsCIExyY& white, const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve)
{
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

}  // namespace norvale::test
