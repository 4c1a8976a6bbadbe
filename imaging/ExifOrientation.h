#pragma once
// Reads the orientation tag of an EXIF block, and sets it to 1 ("top-left") after the pixels were turned
// upright, so that viewers do not rotate the image a second time.
#include <cstddef>
#include <cstdint>

namespace quill {

class ExifOrientation {
public:
    // `tiff` points at the TIFF header ("II*\0" or "MM\0*"). Returns true when a tag was reset.
    static bool ResetToTopLeft(uint8_t* tiff, size_t size);
    // The orientation tag's value (1..8); 1 when the block has none or is malformed.
    static int Read(const uint8_t* tiff, size_t size);

private:
    // Offset of IFD0's orientation entry, 0 when there is none.
    static size_t FindEntry(const uint8_t* tiff, size_t size);
};

}  // namespace quill
