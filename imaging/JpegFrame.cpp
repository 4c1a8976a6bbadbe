#include "JpegFrame.h"

#include <algorithm>

namespace quill {
namespace {

uint32_t Be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

}  // namespace

std::optional<JpegFrame> JpegFrame::Read(const uint8_t* data, size_t size) {
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return std::nullopt;
    size_t pos = 2;
    while (pos + 4 <= size) {
        // Decoders skip stray bytes to the next marker, so this reader does too.
        if (data[pos] != 0xFF) {
            ++pos;
            continue;
        }
        const uint8_t marker = data[pos + 1];
        if (marker == 0xFF) {
            ++pos;
            continue;
        }
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            pos += 2;
            continue;
        }
        const uint32_t length = Be16(data + pos + 2);
        if (length < 2) return std::nullopt;
        const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (!sof) {
            pos += 2 + length;
            continue;
        }
        if (length < 8 || pos + 2 + length > size) return std::nullopt;
        JpegFrame f;
        f.marker = marker;
        f.precision = data[pos + 4];
        f.height = Be16(data + pos + 5);
        f.width = Be16(data + pos + 7);
        f.components = data[pos + 9];
        if (length < 8 + 3 * f.components) return std::nullopt;
        for (uint32_t c = 0; c < f.components; ++c) {
            const uint8_t sampling = data[pos + 11 + 3 * c];
            f.maxH = std::max<uint32_t>(f.maxH, sampling >> 4);
            f.maxV = std::max<uint32_t>(f.maxV, sampling & 15);
        }
        f.end = pos + 2 + length;
        return f;
    }
    return std::nullopt;
}

std::string JpegFrame::Implausible(size_t fileSize) const {
    if (Arithmetic() || width == 0 || height == 0) return {};
    // A lossless frame codes every sample with at least one bit; a DCT frame codes at least one
    // block of every component per MCU, each with a DC code of at least one bit.
    const uint64_t units = Lossless() ? uint64_t(width) * height
                                      : uint64_t((width + 8 * maxH - 1) / (8 * maxH)) * ((height + 8 * maxV - 1) / (8 * maxV)) *
            std::max<uint32_t>(components, 1);
    const uint64_t minimum = units / 8;
    if (fileSize >= minimum) return {};
    return "JPEG declares " + std::to_string(width) + " \u00d7 " + std::to_string(height) + " pixels, which need at least " +
        std::to_string(minimum) + " bytes of coded data; the file has " + std::to_string(fileSize);
}

}  // namespace quill
