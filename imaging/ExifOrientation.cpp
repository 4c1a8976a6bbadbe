#include "ExifOrientation.h"

namespace quill {

bool ExifOrientation::ResetToTopLeft(uint8_t* tiff, size_t size) {
    if (size < 8) return false;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return false;
    auto u16 = [&](size_t at) { return little ? uint32_t(tiff[at] | tiff[at + 1] << 8) : uint32_t(tiff[at] << 8 | tiff[at + 1]); };
    auto u32 = [&](size_t at) { return little ? (u16(at) | u16(at + 2) << 16) : (u16(at) << 16 | u16(at + 2)); };
    const size_t ifd = u32(4);
    if (ifd > size || size - ifd < 2) return false;
    const size_t count = u16(ifd);
    for (size_t i = 0; i < count; ++i) {
        size_t entry = ifd + 2 + i * 12;
        if (entry + 12 > size) return false;
        if (u16(entry) != 0x0112 || u16(entry + 2) != 3) continue;  // Orientation, SHORT
        tiff[entry + 8] = little ? 1 : 0;
        tiff[entry + 9] = little ? 0 : 1;
        return true;
    }
    return false;
}

}  // namespace quill
