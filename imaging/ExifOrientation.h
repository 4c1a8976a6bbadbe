#pragma once
// Sets the orientation tag of an EXIF block to 1 ("top-left") after the pixels were turned
// upright, so that viewers do not rotate the image a second time.
#include <cstddef>
#include <cstdint>

namespace quill {

class ExifOrientation {
public:
    // `tiff` points at the TIFF header ("II*\0" or "MM\0*"). Returns true when a tag was reset.
    static bool ResetToTopLeft(uint8_t* tiff, size_t size);
};

}  // namespace quill
