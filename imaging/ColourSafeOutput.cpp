#include "ColourSafeOutput.h"

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <memory>

#include "ErrorText.h"

namespace quill {
namespace {

// Measured with ImageMagick 6.9.11 (identify -format %[profiles] on its output) and our own
// encoders (FLIF, AVIF, HEIC, JXL): every other writable format drops the profile.
constexpr std::array kCarriers = {"JPG",  "JPEG", "PNG",  "PNG8", "PNG24", "PNG32", "PNG48", "PNG64",
                                  "TIF",  "TIFF", "PTIF", "WEBP", "BMP",   "GIF",   "PSD",   "PSB",
                                  "PICT", "MIFF", "MPC",  "FLIF", "AVIF",  "HEIC",  "JXL"};

struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

}  // namespace

bool ColourSafeOutput::CarriesProfile(const std::string& formatName) {
    return std::find(kCarriers.begin(), kCarriers.end(), formatName) != kCarriers.end();
}

const std::vector<uint8_t>& ColourSafeOutput::SrgbProfile() {
    static const std::vector<uint8_t> bytes = [] {
        Profile srgb(cmsCreate_sRGBProfile());
        cmsUInt32Number size = 0;
        std::vector<uint8_t> out;
        if (srgb && cmsSaveProfileToMem(srgb.get(), nullptr, &size) && size > 0) {
            out.resize(size);
            if (!cmsSaveProfileToMem(srgb.get(), out.data(), &size)) out.clear();
        }
        return out;
    }();
    return bytes;
}

// Judged by what the profile does, not by its name: a grid of colours is sent through it to
// sRGB. The variants of sRGB profiles in the wild differ by up to half a level.
bool ColourSafeOutput::IsSrgb(const uint8_t* icc, size_t size) {
    Profile source(cmsOpenProfileFromMem(icc, cmsUInt32Number(std::min<size_t>(size, UINT32_MAX))));
    if (!source || cmsGetColorSpace(source.get()) != cmsSigRgbData) return false;
    Profile srgb(cmsCreate_sRGBProfile());
    cmsHTRANSFORM transform = cmsCreateTransform(source.get(), TYPE_RGB_16, srgb.get(), TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC,
                                                 cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
    if (!transform) return false;
    constexpr int kSteps = 6;
    std::vector<uint16_t> in, out(kSteps * kSteps * kSteps * 3);
    for (int r = 0; r < kSteps; ++r)
        for (int g = 0; g < kSteps; ++g)
            for (int b = 0; b < kSteps; ++b)
                for (int v : {r, g, b}) in.push_back(uint16_t(v * 65535 / (kSteps - 1)));
    cmsDoTransform(transform, in.data(), out.data(), cmsUInt32Number(in.size() / 3));
    cmsDeleteTransform(transform);
    int worst = 0;
    for (size_t i = 0; i < in.size(); ++i) worst = std::max(worst, std::abs(int(in[i]) - int(out[i])));
    return worst <= 65535 / 255;
}

void ColourSafeOutput::PrepareFor(Image* image, const std::string& formatName, std::string& warning) {
    const StringInfo* icc = GetImageProfile(image, "icc");
    if (!icc || CarriesProfile(formatName)) return;
    const uint8_t* data = GetStringInfoDatum(icc);
    const size_t size = GetStringInfoLength(icc);
    Profile source(cmsOpenProfileFromMem(data, cmsUInt32Number(std::min<size_t>(size, UINT32_MAX))));
    if (!source) return void(warning = "the colour profile cannot be read; the pixels are written as they are");
    const cmsColorSpaceSignature space = cmsGetColorSpace(source.get());
    if ((space != cmsSigRgbData && space != cmsSigCmykData) || IsSrgb(data, size)) return;
    const std::vector<uint8_t>& srgb = SrgbProfile();
    // Given a second profile, ImageMagick converts the pixels from the first into it.
    if (srgb.empty() || !ProfileImage(image, "icc", srgb.data(), srgb.size(), MagickTrue)) {
        warning = ErrorText::FromMagick("cannot convert the pixels to sRGB", &image->exception);
        return;
    }
    DeleteImageProfile(image, "icc");
}

}  // namespace quill
