#pragma once
// The plain-byte part of a FLIF file: magic, kind, depth, dimensions, frame count and the
// metadata chunks. Everything after it is range coded.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quill::flif {

struct FlifHeader {
    bool interlaced = false;
    bool animated = false;
    int channels = 0;   // 1, 3 or 4
    int depthByte = 0;  // '0' per channel, '1' 8 bits, '2' 16 bits
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t frames = 1;
    size_t dataOffset = 0;  // first byte of the range-coded stream
    std::vector<uint8_t> icc, exif, xmp;

    // Parses the header. With `metadata` false the chunks are skipped without inflating them.
    bool Parse(const uint8_t* data, size_t size, bool metadata, std::string& error);
    // Writes a header with the given chunks (raw DEFLATE compressed here).
    std::string Serialize() const;
};

}  // namespace quill::flif
