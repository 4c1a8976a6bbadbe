#pragma once
// The frame header of a JPEG file (its first SOFn marker), read without decoding: the coding
// process and the components' sampling. Lets the module refuse, before any decoder allocates
// the image, files that cannot hold the pixels they declare, and name processes it cannot read.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace quill {

struct JpegFrame {
    uint8_t marker = 0;      // 0xC0..0xCF
    uint32_t precision = 8;  // bits per sample
    uint32_t width = 0, height = 0, components = 0;
    uint32_t maxH = 1, maxV = 1;  // largest sampling factors
    size_t end = 0;               // offset just past the SOF segment

    bool Lossless() const { return marker == 0xC3 || marker == 0xC7 || marker == 0xCB || marker == 0xCF; }
    bool Arithmetic() const { return marker >= 0xC9; }

    static std::optional<JpegFrame> Read(const uint8_t* data, size_t size);
    // Why the file cannot be the image it declares (empty when it can): Huffman-coded data
    // needs at least one bit for every block, or every pixel of a lossless frame.
    std::string Implausible(size_t fileSize) const;
};

}  // namespace quill
