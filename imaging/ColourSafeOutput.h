#pragma once
// Outputs that cannot carry a colour profile get sRGB pixels: a Display P3 photo, an Adobe RGB
// camera file or a CMYK print file written to TGA would otherwise show with wrong colours once
// its profile is dropped. Images without a profile, or with an sRGB one, are left as they are.
#include <magick/MagickCore.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quill {

class ColourSafeOutput {
public:
    // Whether files written in this output format keep an ICC profile (by the writer that
    // makes them here: ImageMagick 6's coder or our own encoder).
    static bool CarriesProfile(const std::string& formatName);
    // Whether the profile renders RGB values as sRGB does (within one 8-bit level).
    static bool IsSrgb(const uint8_t* icc, size_t size);
    // An sRGB profile made by lcms2.
    static const std::vector<uint8_t>& SrgbProfile();
    // Turns the pixels of an image with a non-sRGB RGB or CMYK profile into sRGB when the format
    // cannot keep that profile. A profile lcms2 cannot use leaves the image as it is; `warning`
    // then says why.
    static void PrepareFor(Image* image, const std::string& formatName, std::string& warning);
};

}  // namespace quill
