/*
 * Finds the Orientation entry (tag 0x0112, type SHORT) among IFD0's entries of a TIFF-structured
 * EXIF block, in the byte order its header names. Read returns the entry's value, or 1 when it is
 * missing or outside 1..8. ResetToTopLeft writes 1 into the entry in place. A result of 0 from
 * FindEntry means "none": entries start at ifd + 2, so no entry can sit at offset 0.
 */
#include "ExifOrientation.h"

namespace quill {
namespace {

bool LittleEndian(const uint8_t* tiff) { return tiff[0] == 'I' && tiff[1] == 'I'; }

uint32_t U16(const uint8_t* p, bool little) { return little ? uint32_t(p[0] | p[1] << 8) : uint32_t(p[0] << 8 | p[1]); }

}  // namespace

size_t ExifOrientation::FindEntry(const uint8_t* tiff, size_t size) {
    if (size < 8) return 0;
    const bool little = LittleEndian(tiff);
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 0;
    // The IFD0 offset is the 32-bit value at byte 4, built from two 16-bit halves in the block's
    // order.
    const size_t ifd =
        little ? (U16(tiff + 4, true) | U16(tiff + 6, true) << 16) : (U16(tiff + 4, false) << 16 | U16(tiff + 6, false));
    if (ifd > size || size - ifd < 2) return 0;
    const size_t count = U16(tiff + ifd, little);
    for (size_t i = 0; i < count; ++i) {
        const size_t entry = ifd + 2 + i * 12;
        // Entries are 12 bytes each (tag, type, count, value); an entry not wholly inside the
        // block ends the search.
        if (entry + 12 > size) return 0;
        if (U16(tiff + entry, little) == 0x0112 && U16(tiff + entry + 2, little) == 3) return entry;  // Orientation, SHORT
    }
    return 0;
}

bool ExifOrientation::ResetToTopLeft(uint8_t* tiff, size_t size) {
    const size_t entry = FindEntry(tiff, size);
    if (!entry) return false;
    const bool little = LittleEndian(tiff);
    // The SHORT value fills the first two bytes of the value field at entry + 8, so 1 is written
    // as 01 00 for "II" and 00 01 for "MM".
    tiff[entry + 8] = little ? 1 : 0;
    tiff[entry + 9] = little ? 0 : 1;
    return true;
}

int ExifOrientation::Read(const uint8_t* tiff, size_t size) {
    const size_t entry = FindEntry(tiff, size);
    const uint32_t value = entry ? U16(tiff + entry + 8, LittleEndian(tiff)) : 1;
    return value >= 1 && value <= 8 ? int(value) : 1;
}

}  // namespace quill
