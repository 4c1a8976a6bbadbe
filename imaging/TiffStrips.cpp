/*
 * Walks the first directory of a classic TIFF file and checks each strip or tile offset against
 * the file size, returning a message for the first one that starts past the end; a header or
 * directory it cannot read yields an empty string.
 */
#include "TiffStrips.h"
#include "TiffBytes.h"

#include <cstring>

namespace quill {
namespace {

constexpr uint16_t kStripOffsets = 273, kTileOffsets = 324;

}  // namespace

std::string TiffStrips::Refusal(const uint8_t* data, size_t size) {
    if (size < 8 || !(std::memcmp(data, "II*\0", 4) == 0 || std::memcmp(data, "MM\0*", 4) == 0)) return {};
    const TiffBytes r{data, size, data[0] == 'I'};
    const uint32_t ifd = r.Get(4, 4);
    if (!r.Has(ifd, 2)) return {};  // the readers report a directory outside the file themselves
    const uint32_t count = r.Get(ifd, 2);
    if (!r.Has(ifd + 2, uint64_t(count) * 12)) return {};
    for (uint32_t i = 0; i < count; ++i) {
        const size_t entry = ifd + 2 + size_t(i) * 12;
        const uint16_t tag = uint16_t(r.Get(entry, 2)), type = uint16_t(r.Get(entry + 2, 2));
        if ((tag != kStripOffsets && tag != kTileOffsets) || (type != 3 && type != 4)) continue;
        const size_t width = type == 3 ? 2 : 4;
        const uint32_t n = r.Get(entry + 4, 4);
        // Up to 4 bytes of offsets fit inside the entry itself: one LONG or two SHORTs are inline,
        // while three SHORTs are read through the pointer.
        const uint64_t at = uint64_t(n) * width <= 4 ? entry + 8 : r.Get(entry + 8, 4);
        if (!r.Has(at, uint64_t(n) * width)) return {};
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t offset = r.Get(size_t(at) + k * width, width);
            if (offset >= size)
                return std::string(tag == kTileOffsets ? "TIFF tile " : "TIFF strip ") + std::to_string(k + 1) + " of " +
                    std::to_string(n) + " starts at byte " + std::to_string(offset) + ", outside the file of " +
                    std::to_string(size) + " bytes";
        }
    }
    return {};
}

}  // namespace quill
