#include "BmpDecoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace quill {
namespace {

uint32_t Le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Le32(const uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }

constexpr uint32_t kRgb = 0, kBitFields = 3, kAlphaBitFields = 6;
constexpr size_t kFileHeader = 14, kArrayHeader = 14;

struct Layout {
    size_t base = 0;  // where the "BM" file header starts; offsets in it count from the file's start
    uint32_t headerSize = 0, bits = 0, compression = 0, colours = 0;
    int64_t width = 0, height = 0;  // height < 0: top row first
    uint64_t pixelsAt = 0;
    bool os2 = false;
    std::array<uint32_t, 4> masks{};  // R, G, B, A
    double ppi = 0;
};

// Header sizes of OS/2 2.x: any from 16 to 64 that no Windows version uses.
bool IsOs2v2(uint32_t headerSize) {
    return headerSize >= 16 && headerSize <= 64 && headerSize != 40 && headerSize != 52 && headerSize != 56;
}

bool ReadLayout(const uint8_t* data, size_t size, Layout& l, std::string& error) {
    // A bitmap array holds one bitmap per display; its first is read.
    if (size >= kArrayHeader + 2 && std::memcmp(data, "BA", 2) == 0) l.base = kArrayHeader;
    const uint8_t* h = data + l.base;
    if (size < l.base + kFileHeader + 16 || std::memcmp(h, "BM", 2) != 0) return error = "not a BMP file", false;
    l.headerSize = Le32(h + 14);
    if (l.headerSize < 16 || l.headerSize > 124) return error = "not a BMP this reader takes", false;
    if (size < l.base + kFileHeader + std::max<uint32_t>(l.headerSize, 40)) return error = "BMP header is cut short", false;
    l.os2 = IsOs2v2(l.headerSize);
    l.width = int32_t(Le32(h + 18));
    l.height = int32_t(Le32(h + 22));
    l.bits = Le16(h + 28);
    l.compression = l.headerSize >= 20 ? Le32(h + 30) : kRgb;
    l.colours = l.headerSize >= 36 ? Le32(h + 46) : 0;
    l.pixelsAt = Le32(h + 10);
    if (l.headerSize >= 28 && Le32(h + 38) > 0) l.ppi = Le32(h + 38) * 0.0254;
    if (l.os2) {
        // OS/2 2.x compressions (Huffman, RLE24) are not ours; its palettes and plain pixels are.
        if (l.compression != kRgb || (l.bits != 1 && l.bits != 2 && l.bits != 4 && l.bits != 8 && l.bits != 24))
            return error = "not a BMP this reader takes", false;
        return true;
    }
    if (l.bits != 16 && l.bits != 32) return error = "not a BMP this reader takes", false;
    if (l.compression == kRgb) {
        l.masks = l.bits == 16 ? std::array<uint32_t, 4>{0x7C00, 0x03E0, 0x001F, 0}
                               : std::array<uint32_t, 4>{0xFF0000, 0xFF00, 0xFF, 0};
    } else if (l.compression == kBitFields || l.compression == kAlphaBitFields) {
        // After a 40-byte header come 12 or 16 bytes of masks; longer headers hold them.
        if (size < l.base + 70) return error = "BMP bit fields are cut short", false;
        l.masks = {Le32(h + 54), Le32(h + 58), Le32(h + 62), 0};
        if (l.headerSize >= 56 || l.compression == kAlphaBitFields) l.masks[3] = Le32(h + 66);
    } else {
        return error = "not a BMP this reader takes", false;
    }
    if (l.bits == 16)
        for (uint32_t& m : l.masks) m &= 0xFFFF;
    return true;
}

// Widens `value` of a field of `max` (all ones) to 0..out.
uint32_t Widen(uint32_t value, uint32_t max, uint32_t out) { return max ? uint32_t((uint64_t(value) * out + max / 2) / max) : 0; }

}  // namespace

bool BmpDecoder::Probe(const uint8_t* data, size_t size, ProbeResult& out, std::string& error) {
    Layout l;
    if (!ReadLayout(data, size, l, error)) return false;
    if (l.width <= 0 || l.height == 0 || l.height == INT32_MIN)
        return error = "BMP declares " + std::to_string(l.width) + " \u00d7 " + std::to_string(l.height) + " pixels", false;
    out.width = uint32_t(l.width);
    out.height = uint32_t(l.height < 0 ? -l.height : l.height);
    int widest = 0;
    for (uint32_t m : l.masks) widest = std::max(widest, std::popcount(m));
    out.depth = widest > 8 ? 16 : 8;
    return true;
}

bool BmpDecoder::Decode(const uint8_t* data, size_t size, PixelBuffer& out, CodecProgress* progress, const DecodeLimits& limits,
                        std::string& error) {
    ProbeResult probe;
    if (!Probe(data, size, probe, error)) return false;
    Layout l;
    ReadLayout(data, size, l, error);
    const uint32_t w = probe.width, h = probe.height;
    if (w > limits.maxDimension || h > limits.maxDimension || uint64_t(w) * h > limits.maxPixels)
        return error = "BMP of " + std::to_string(w) + " \u00d7 " + std::to_string(h) + " pixels is too large", false;
    const uint64_t stride = (uint64_t(w) * l.bits + 31) / 32 * 4;
    // In a bitmap array the offset counts from the start of the array, as OS/2 writes it; one
    // that would point into the headers counts from the bitmap's own header instead.
    uint64_t start = l.pixelsAt;
    if (start < l.base + kFileHeader + l.headerSize) start += l.base;
    if (start > size || stride * h > size - start)
        return error = "BMP pixel data ends before its " + std::to_string(h) + " rows", false;

    std::vector<std::array<uint8_t, 3>> palette;
    if (l.bits <= 8) {
        // OS/2 2.x tables hold blue, green, red and a pad byte per entry, up to the pixel data.
        const uint64_t at = l.base + kFileHeader + l.headerSize;
        uint64_t count = l.colours ? std::min<uint64_t>(l.colours, 1u << l.bits) : 1u << l.bits;
        count = std::min<uint64_t>(count, at < start ? (start - at) / 4 : 0);
        for (uint64_t i = 0; i < count; ++i) palette.push_back({data[at + i * 4 + 2], data[at + i * 4 + 1], data[at + i * 4]});
    }
    const bool alpha = l.masks[3] != 0;
    const bool deep = probe.depth > 8;
    out = PixelBuffer{};
    out.width = w, out.height = h;
    out.channels = alpha ? 4 : 3;
    out.depth = out.significantBits = deep ? 16 : 8;
    out.densityPpi = l.ppi;
    const uint64_t bytes = uint64_t(w) * h * out.channels * (deep ? 2 : 1);
    if (bytes > limits.maxBytes) return error = "BMP needs more memory than allowed", false;
    out.data.resize(size_t(bytes));
    const uint32_t top = deep ? 65535 : 255;
    uint32_t shift[4], max[4];
    for (int c = 0; c < 4; ++c) {
        shift[c] = l.masks[c] ? uint32_t(std::countr_zero(l.masks[c])) : 0;
        max[c] = l.masks[c] >> shift[c];
    }
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* row = data + start + stride * (l.height < 0 ? y : h - 1 - y);
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t px[4] = {0, 0, 0, top};
            if (l.bits <= 8) {
                const uint32_t index = row[x * l.bits / 8] >> (8 - l.bits - x * l.bits % 8) & ((1u << l.bits) - 1);
                if (index < palette.size()) px[0] = palette[index][0], px[1] = palette[index][1], px[2] = palette[index][2];
            } else if (l.bits == 24) {
                px[0] = row[x * 3 + 2], px[1] = row[x * 3 + 1], px[2] = row[x * 3];
            } else {
                const uint32_t v = l.bits == 16 ? Le16(row + x * 2) : Le32(row + x * 4);
                for (int c = 0; c < 4; ++c)
                    if (l.masks[c]) px[c] = Widen((v & l.masks[c]) >> shift[c], max[c], top);
            }
            const size_t at = (size_t(y) * w + x) * out.channels;
            for (uint32_t c = 0; c < out.channels; ++c) {
                if (deep)
                    out.Samples16()[at + c] = uint16_t(px[c]);
                else
                    out.data[at + c] = uint8_t(px[c]);
            }
        }
        if (progress && !progress->Report("Load/Image", y + 1, h)) return error = "cancelled", false;
    }
    return true;
}

}  // namespace quill
