/*
 * Reads image dimensions straight from format headers, without decoding. Read tries the
 * signature-based probes in a fixed order and returns the first match. TIM is tried only when the
 * caller's coder names it, since that format has no signature. J2k follows JP2 boxes down to the
 * "jp2c" codestream and reads its SIZ segment. ImplausibleSize compares the total of a PNG's IDAT
 * lengths with the filtered row bytes its IHDR declares.
 */
#include "HeaderProbe.h"

#include "JpegFrame.h"

#include <cstring>

namespace quill {
namespace {

uint32_t Be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t Be32(const uint8_t* p) { return Be16(p) << 16 | Be16(p + 2); }
uint32_t Le16(const uint8_t* p) { return uint32_t(p[1]) << 8 | p[0]; }
uint32_t Le24(const uint8_t* p) { return Le16(p) | uint32_t(p[2]) << 16; }
uint32_t Le32(const uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }

// The size is checked before comparing, so the magic at offset is never read past the end of the
// data.
bool Starts(const uint8_t* data, size_t size, const char* magic, size_t n, size_t offset = 0) {
    return size >= offset + n && std::memcmp(data + offset, magic, n) == 0;
}

}  // namespace

std::optional<HeaderInfo> HeaderProbe::Read(const uint8_t* data, size_t size, const std::string& coder) {
    // The first probe that returns a value wins; the others are not tried.
    for (auto probe : {&Png, &Jpeg, &Gif, &Bmp, &Webp, &J2kInfo}) {
        if (auto info = probe(data, size)) return info;
    }
    if (coder == "TIM") return Tim(data, size);
    return std::nullopt;
}

// SIZ follows SOC: Lsiz, Rsiz, Xsiz, Ysiz, XOsiz, YOsiz. A JP2 file holds the codestream in
// its top-level "jp2c" box.
std::optional<J2kArea> HeaderProbe::J2k(const uint8_t* data, size_t size) {
    if (Starts(data, size, "\x00\x00\x00\x0cjP  \r\n\x87\n", 12)) {
        size_t pos = 12;
        while (pos + 8 <= size) {
            uint64_t length = Be32(data + pos);
            size_t header = 8;
            // A length of 1 means a 64-bit length in the next 8 bytes. A length of 0, handled
            // next, means the box runs to the end of the file.
            if (length == 1 && pos + 16 <= size) {  // 64-bit box length
                length = uint64_t(Be32(data + pos + 8)) << 32 | Be32(data + pos + 12);
                header = 16;
            }
            if (length == 0) length = size - pos;
            // A box shorter than its own header or running past the data ends the search with no
            // result.
            if (length < header || length > size - pos) return {};
            // The box contents are probed again as a bare codestream.
            if (std::memcmp(data + pos + 4, "jp2c", 4) == 0) return J2k(data + pos + header, size_t(length) - header);
            pos += size_t(length);
        }
        return {};
    }
    if (!Starts(data, size, "\xFF\x4F\xFF\x51", 4) || size < 24) return {};
    // Xsiz follows SOC (2 bytes), the SIZ marker (2), Lsiz (2) and Rsiz (2), hence offset 8. The
    // area is the grid minus its origin: Xsiz 1024 with XOsiz 24 gives a width of 1000.
    const uint32_t xsiz = Be32(data + 8), ysiz = Be32(data + 12), x0 = Be32(data + 16), y0 = Be32(data + 20);
    if (xsiz <= x0 || ysiz <= y0) return {};
    return J2kArea{xsiz - x0, ysiz - y0, x0, y0};
}

std::optional<HeaderInfo> HeaderProbe::J2kInfo(const uint8_t* data, size_t size) {
    auto area = J2k(data, size);
    if (!area) return {};
    // A file that does not begin with SOC is reported as "JP2", although its size comes from the
    // codestream inside.
    return HeaderInfo{Starts(data, size, "\xFF\x4F", 2) ? "J2K" : "JP2", area->width, area->height};
}

// PlayStation TIM: id 0x10, flags (pixel mode, palette present), the palette block, then the
// image block whose width counts 16-bit words.
std::optional<HeaderInfo> HeaderProbe::Tim(const uint8_t* data, size_t size) {
    if (size < 8 || Le32(data) != 0x10) return {};
    const uint32_t flags = Le32(data + 4), mode = flags & 7;
    if (mode > 3) return {};
    size_t pos = 8;
    // Flag bit 8 marks a palette block; its first 4 bytes give its length, counting those 4 bytes.
    // Lengths below 12 or past the end give no result.
    if (flags & 8) {
        if (size < pos + 4) return {};
        const uint32_t length = Le32(data + pos);
        if (length < 12 || length > size - pos) return {};
        pos += length;
    }
    if (size < pos + 12) return {};
    static constexpr uint32_t kPixelsPerThreeWords[] = {12, 6, 3, 2};  // 4, 8, 16, 24 bits
    // The image block holds its length, x and y, then the width in 16-bit words at +8 and the
    // height at +10. Example: mode 1 (8-bit) with 100 words gives 100 * 6 / 3 = 200 pixels.
    return HeaderInfo{"TIM", Le16(data + pos + 8) * kPixelsPerThreeWords[mode] / 3, Le16(data + pos + 10)};
}

std::optional<HeaderInfo> HeaderProbe::Png(const uint8_t* data, size_t size) {
    // IHDR must be the first chunk, at offset 12; the width and height are big-endian at 16 and
    // 20.
    if (!Starts(data, size, "\x89PNG\r\n\x1a\n", 8) || size < 24 || !Starts(data, size, "IHDR", 4, 12)) return {};
    return HeaderInfo{"PNG", Be32(data + 16), Be32(data + 20)};
}

// The size in the first start-of-frame (JpegFrame walks the markers to it).
std::optional<HeaderInfo> HeaderProbe::Jpeg(const uint8_t* data, size_t size) {
    if (!Starts(data, size, "\xFF\xD8\xFF", 3)) return {};
    const std::optional<JpegFrame> frame = JpegFrame::Read(data, size);
    if (!frame) return {};
    return HeaderInfo{"JPEG", frame->width, frame->height};
}

std::optional<HeaderInfo> HeaderProbe::Gif(const uint8_t* data, size_t size) {
    if (!(Starts(data, size, "GIF87a", 6) || Starts(data, size, "GIF89a", 6)) || size < 10) return {};
    // This is the logical screen size, not the size of any image block.
    return HeaderInfo{"GIF", Le16(data + 6), Le16(data + 8)};
}

std::optional<HeaderInfo> HeaderProbe::Bmp(const uint8_t* data, size_t size) {
    if (!Starts(data, size, "BM", 2) || size < 26) return {};
    uint32_t headerSize = Le32(data + 14);
    // A 12-byte OS/2 header holds 16-bit sizes. Windows headers of 40 to 124 bytes hold 32-bit
    // ones.
    if (headerSize == 12) return HeaderInfo{"BMP", Le16(data + 18), Le16(data + 20)};
    if (headerSize < 40 || headerSize > 124) return {};
    int32_t height = int32_t(Le32(data + 22));
    // A negative height marks a top-down bitmap and only its magnitude is kept; the 64-bit
    // negation also covers INT32_MIN.
    uint32_t rows = height < 0 ? uint32_t(-int64_t(height)) : uint32_t(height);
    return HeaderInfo{"BMP", Le32(data + 18), rows};
}

std::optional<HeaderInfo> HeaderProbe::Webp(const uint8_t* data, size_t size) {
    if (!Starts(data, size, "RIFF", 4) || !Starts(data, size, "WEBP", 4, 8) || size < 30) return {};
    const uint8_t* chunk = data + 12;
    // After the chunk header (8 bytes) and the flags (4), VP8X stores width - 1 and height - 1 in
    // 24 bits each.
    if (std::memcmp(chunk, "VP8X", 4) == 0) return HeaderInfo{"WEBP", Le24(chunk + 12) + 1, Le24(chunk + 15) + 1};
    // The lossless stream starts with the byte 0x2F, then packs width - 1 and height - 1 in 14
    // bits each.
    if (std::memcmp(chunk, "VP8L", 4) == 0 && chunk[8] == 0x2F) {
        uint32_t bits = Le32(chunk + 9);
        return HeaderInfo{"WEBP", (bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1};
    }
    // The lossy frame has the start code at 23; the low 14 bits of each following 16-bit field are
    // the size, and the top two bits are masked off.
    if (std::memcmp(chunk, "VP8 ", 4) == 0 && Starts(data, size, "\x9d\x01\x2a", 3, 23))
        return HeaderInfo{"WEBP", Le16(data + 26) & 0x3FFF, Le16(data + 28) & 0x3FFF};
    return {};
}

// Deflate expands at most 1032-fold: a PNG whose IDAT chunks together are shorter than its
// filtered rows / 1032 is refused before any row is inflated.
std::string HeaderProbe::ImplausibleSize(const uint8_t* data, size_t size) {
    constexpr uint64_t kMaxDeflateRatio = 1032;
    if (size < 33 || std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) != 0 || std::memcmp(data + 12, "IHDR", 4) != 0) return {};
    auto be32 = [&](size_t at) {
        return uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 | uint32_t(data[at + 2]) << 8 | data[at + 3];
    };
    const uint64_t width = be32(16), height = be32(20), depth = data[24];
    const int colorType = data[25];
    // Colour type 2 (RGB) has 3 channels, 4 (grey and alpha) has 2, and 6 (RGBA) has 4. Grey (0)
    // and palette (3) have one.
    const uint64_t channels = colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1;
    // Each row takes one filter byte plus its samples rounded up to whole bytes. The product is
    // formed in double, so a huge height and width cannot overflow. Example: 10000 × 10000 RGBA at
    // 8 bits needs 400,010,000 bytes, so about 387,600 bytes of IDAT.
    const double rows = double(height) * double(1 + (width * channels * depth + 7) / 8);
    uint64_t idat = 0;
    // A chunk takes 12 + length bytes: its length, type and CRC plus its data. The walk stops at
    // IEND or where the next chunk header would not fit.
    for (size_t at = 8; at + 12 <= size;) {
        const uint64_t length = be32(at);
        if (std::memcmp(data + at + 4, "IDAT", 4) == 0) idat += length;
        if (std::memcmp(data + at + 4, "IEND", 4) == 0) break;
        at += 12 + length;
    }
    // The 4096-byte allowance means an image with fewer than 4096 row bytes is never refused.
    if (double(idat * kMaxDeflateRatio + 4096) >= rows) return {};
    return "the PNG declares " + std::to_string(width) + " \u00d7 " + std::to_string(height) + " pixels but holds only " +
        std::to_string(idat) + " bytes of image data, too few for that size";
}

}  // namespace quill
