#pragma once
// Bounds-checked reading of numbers from the bytes of a TIFF file or EXIF block, in either byte order.
#include <cstddef>
#include <cstdint>

namespace quill {

struct TiffBytes {
    const uint8_t* data;
    size_t size;
    bool little;
    bool Has(uint64_t at, uint64_t length) const { return at <= size && length <= size - at; }
    uint32_t Get(size_t at, size_t bytes) const {
        uint32_t v = 0;
        for (size_t i = 0; i < bytes; ++i) v |= uint32_t(data[at + i]) << (8 * (little ? i : bytes - 1 - i));
        return v;
    }
};

}  // namespace quill
