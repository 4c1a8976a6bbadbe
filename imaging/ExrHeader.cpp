/*
 * Walks the header attributes of an OpenEXR file to find its data window and compression method.
 * Each attribute is a name, a type, a 4-byte length and a value, and a zero byte ends the list. It
 * then checks that the bytes after the header can hold 16 bytes per chunk. Data without the magic
 * number passes with an empty result. So do tiled, multi-part and deep files, and files without a
 * data window. Truncated attributes, an empty window or too short a file give a refusal.
 */
#include "ExrHeader.h"

#include <cstring>

namespace quill {
namespace {

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Scanlines per chunk of each compression method.
uint32_t LinesPerChunk(uint8_t compression) {
    switch (compression) {
    case 3:
    case 5:
        return 16;  // ZIP, PXR24
    case 4:
    case 6:
    case 7:
    case 8:
        return 32;  // PIZ, B44, B44A, DWAA
    case 9:
        return 256;  // DWAB
    default:
        return 1;  // NONE, RLE, ZIPS
    }
}

}  // namespace

std::string ExrHeader::Refusal(const uint8_t* data, size_t size) {
    if (size < 8 || Le32(data) != 20000630) return {};
    const uint32_t version = Le32(data + 4);
    // Single-part scanline files are the only ones checked; these version bits mark the other
    // layouts.
    const bool tiled = version & 0x200, multipart = version & 0x1000, deep = version & 0x800;
    size_t pos = 8;
    int64_t yMin = 0, yMax = -1;
    bool window = false;
    uint8_t compression = 0;
    // The loop stops at the zero byte in place of a name; pos then points at that terminator.
    while (pos < size && data[pos] != 0) {
        const void* nameEnd = std::memchr(data + pos, 0, size - pos);
        if (!nameEnd) return "OpenEXR header is truncated";
        // The name can be built as a C string because memchr has already found its terminating
        // zero.
        const std::string name(reinterpret_cast<const char*>(data + pos));
        pos = size_t(static_cast<const uint8_t*>(nameEnd) - data) + 1;
        const void* typeEnd = std::memchr(data + pos, 0, size - pos);
        if (!typeEnd) return "OpenEXR header is truncated";
        pos = size_t(static_cast<const uint8_t*>(typeEnd) - data) + 1;
        if (size - pos < 4) return "OpenEXR header is truncated";
        const uint32_t length = Le32(data + pos);
        pos += 4;
        if (length > size - pos) return "OpenEXR attribute '" + name + "' runs past the end of the file";
        // The box2i value holds xMin, yMin, xMax, yMax as signed 32-bit numbers, and its bounds
        // are inclusive.
        if (name == "dataWindow" && length >= 16) {
            yMin = int32_t(Le32(data + pos + 4));
            yMax = int32_t(Le32(data + pos + 12));
            const int64_t xMin = int32_t(Le32(data + pos)), xMax = int32_t(Le32(data + pos + 8));
            if (xMax < xMin || yMax < yMin) return "OpenEXR data window is empty";
            window = true;
        }
        if (name == "compression" && length >= 1) compression = data[pos];
        pos += length;
    }
    if (!window || tiled || multipart || deep) return {};
    // The int64 values keep yMax - yMin + 1 from overflowing even for the widest signed 32-bit
    // window.
    const uint64_t lines = uint64_t(yMax - yMin + 1);
    // The division rounds up. Example: 1000 lines with ZIP compression at 16 lines per chunk give
    // 63 chunks, so at least 1008 bytes must follow the header.
    const uint64_t chunks = (lines + LinesPerChunk(compression) - 1) / LinesPerChunk(compression);
    // The offset table, then per chunk at least its 8-byte line number and size.
    if (chunks * 16 > size - pos)
        return "OpenEXR data window of " + std::to_string(lines) + " lines needs " + std::to_string(chunks) +
            " chunks; the file is only " + std::to_string(size) + " bytes";
    return {};
}

}  // namespace quill
