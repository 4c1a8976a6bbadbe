/*
 * Decodes TGA files into 8-bit grey or RGB pixels, with an alpha channel when the file carries
 * one. ReadHeader checks the 18-byte header and is shared by Probe and Decode. Decode skips the
 * image ID, expands any colour map to RGBA entries, and gets the pixel stream from ReadPixels, raw
 * or run-length. It then places each pixel by the descriptor's origin bits. A final pass drops an
 * alpha channel that turned out to be zero in every pixel.
 */
#include "TgaDecoder.h"

#include <algorithm>
#include <vector>

#include "ByteReader.h"

namespace quill {
namespace {

constexpr size_t kHeaderSize = 18;

// The low three bits of `type` give the kind (1 colour-mapped, 2 true-colour, 3 grey), and bit 3
// (value 8) marks run-length coding; the low four descriptor bits count attribute (alpha) bits.
struct TgaHeader {
    uint8_t idLength = 0, mapType = 0, type = 0, mapEntryBits = 0, bits = 0, descriptor = 0;
    uint16_t mapFirst = 0, mapLength = 0, width = 0, height = 0;
    bool ColourMapped() const { return (type & 7) == 1; }
    bool Grey() const { return (type & 7) == 3; }
    bool Rle() const { return type & 8; }
    uint32_t AttributeBits() const { return descriptor & 15; }
};

bool ReadHeader(const uint8_t* data, size_t size, TgaHeader& h, std::string& error) {
    if (size < kHeaderSize) return error = "TGA file too short for its 18-byte header", false;
    h.idLength = data[0], h.mapType = data[1], h.type = data[2];
    h.mapFirst = ByteReader::Le16(data + 3), h.mapLength = ByteReader::Le16(data + 5), h.mapEntryBits = data[7];
    h.width = ByteReader::Le16(data + 12), h.height = ByteReader::Le16(data + 14);
    h.bits = data[16], h.descriptor = data[17];
    const uint8_t kind = h.type & 7;
    // Masking with ~0xB refuses any type bit other than 0, 1 and 3, so only types 1 to 3 and 9 to
    // 11 survive the kind check; type 10 (8 | 2) is run-length true-colour, while type 4 or 8 is
    // refused.
    if (h.type & ~0xB || kind < 1 || kind > 3 || h.mapType > 1)
        return error = "not a TGA image (image type " + std::to_string(h.type) + ", map type " + std::to_string(h.mapType) + ")",
               false;
    if (h.width == 0 || h.height == 0)
        return error = "TGA image declares " + std::to_string(h.width) + " x " + std::to_string(h.height) + " pixels", false;
    // Colour-mapped pixels are 8- or 16-bit indices and need a map present (mapType 1); grey is 8
    // bits, or 16 as grey + alpha; true-colour is 15, 16, 24 or 32 bits.
    const bool bitsOk = h.ColourMapped() ? (h.bits == 8 || h.bits == 16) && h.mapType == 1
        : h.Grey()                       ? h.bits == 8 || h.bits == 16
                                         : h.bits == 15 || h.bits == 16 || h.bits == 24 || h.bits == 32;
    if (!bitsOk)
        return error = "TGA image type " + std::to_string(h.type) + " with " + std::to_string(h.bits) +
                   " bits per pixel is not supported",
               false;
    if (h.ColourMapped() && h.mapEntryBits != 15 && h.mapEntryBits != 16 && h.mapEntryBits != 24 && h.mapEntryBits != 32)
        return error = "TGA colour map entries of " + std::to_string(h.mapEntryBits) + " bits are not supported", false;
    return true;
}

// A pixel of `bits` bits as RGBA.
void ToRgba(const uint8_t* p, uint32_t bits, bool alphaBit, uint8_t rgba[4]) {
    // 15- and 16-bit pixels are little-endian 5-5-5 with bit 15 as the attribute bit; each 5-bit
    // value is widened by repeating its top bits, so 31 becomes 248 | 7 = 255 and 16 becomes 128 |
    // 4 = 132.
    if (bits == 15 || bits == 16) {
        const uint32_t v = ByteReader::Le16(p);
        const uint32_t r = v >> 10 & 31, g = v >> 5 & 31, b = v & 31;
        rgba[0] = uint8_t(r << 3 | r >> 2), rgba[1] = uint8_t(g << 3 | g >> 2), rgba[2] = uint8_t(b << 3 | b >> 2);
        rgba[3] = alphaBit ? (v & 0x8000 ? 255 : 0) : 255;
        return;
    }
    // Wider pixels are stored blue, green, red, with alpha fourth only at 32 bits.
    rgba[0] = p[2], rgba[1] = p[1], rgba[2] = p[0];
    rgba[3] = bits == 32 ? p[3] : 255;
}

// The pixel stream, run-length decoded when needed: exactly width x height pixels of
// `bytes` bytes each, or an error when the data ends early.
bool ReadPixels(ByteReader& in, const TgaHeader& h, uint32_t bytes, std::vector<uint8_t>& out, std::string& error) {
    const size_t total = size_t(h.width) * h.height * bytes;
    if (!h.Rle()) {
        if (in.Remaining() < total) return error = "TGA pixel data is truncated", false;
        out.assign(in.Here(), in.Here() + total);
        return true;
    }
    // A run packet of 1 + `bytes` bytes gives at most 128 pixels: refuse a file too short
    // for its size before allocating.
    if (uint64_t(in.Remaining()) * 128 < uint64_t(h.width) * h.height)
        return error = "TGA run-length data is too short for " + std::to_string(h.width) + " x " + std::to_string(h.height) +
                   " pixels",
               false;
    out.clear();
    out.reserve(total);
    while (out.size() < total) {
        uint8_t packet;
        if (!in.U8(packet)) return error = "TGA run-length data is truncated", false;
        // The low seven bits hold the pixel count minus one, so a packet covers 1 to 128 pixels.
        const size_t count = (packet & 127) + 1;
        // A packet may run past the last pixel; `n` is clipped to the pixels still wanted. With 2
        // pixels left and a count of 5, only 2 are written. `total - out.size()` stays a multiple
        // of `bytes`, so the division is exact.
        const size_t n = std::min(count, (total - out.size()) / bytes);
        // The high bit marks a run: one pixel value follows and is repeated; otherwise `count`
        // literal pixels follow.
        if (packet & 128) {
            if (in.Remaining() < bytes) return error = "TGA run-length data is truncated", false;
            for (size_t i = 0; i < n; ++i) out.insert(out.end(), in.Here(), in.Here() + bytes);
            // The whole packet is consumed even when `n` was clipped, so the reader stays on
            // packet boundaries.
            in.Skip(bytes);
        } else {
            if (in.Remaining() < count * bytes) return error = "TGA run-length data is truncated", false;
            out.insert(out.end(), in.Here(), in.Here() + n * bytes);
            // All `count` literal pixels are skipped, not just the `n` kept.
            in.Skip(count * bytes);
        }
    }
    return true;
}

}  // namespace

// Reads only the header; depth is always 8 because Decode always produces 8-bit samples.
bool TgaDecoder::Probe(const uint8_t* data, size_t size, ProbeResult& out, std::string& error) {
    TgaHeader h;
    if (!ReadHeader(data, size, h, error)) return false;
    out.width = h.width, out.height = h.height, out.depth = 8;
    return true;
}

bool TgaDecoder::Decode(const uint8_t* data, size_t size, PixelBuffer& out, CodecProgress* progress, const DecodeLimits& limits,
                        std::string& error) {
    TgaHeader h;
    if (!ReadHeader(data, size, h, error)) return false;
    ByteReader in(data, size);
    in.Seek(kHeaderSize);
    if (!in.Skip(h.idLength)) return error = "TGA image ID is truncated", false;
    std::vector<uint8_t> map;  // RGBA per entry
    // Map entries take whole bytes: 15 bits take 2 bytes, 24 bits take 3.
    const uint32_t mapEntryBytes = (h.mapEntryBits + 7) / 8;
    const bool mapAlpha = h.mapEntryBits == 32 || (h.mapEntryBits == 16 && h.AttributeBits() == 1);
    if (h.mapType == 1) {
        // The whole map is checked against the remaining data before any entry is read through
        // `Here()`.
        if (in.Remaining() < size_t(h.mapLength) * mapEntryBytes) return error = "TGA colour map is truncated", false;
        map.resize(size_t(h.mapLength) * 4);
        for (uint32_t i = 0; i < h.mapLength; ++i)
            ToRgba(in.Here() + i * mapEntryBytes, h.mapEntryBits, mapAlpha, map.data() + 4 * i);
        in.Skip(size_t(h.mapLength) * mapEntryBytes);
    }
    const uint32_t bytes = (h.bits + 7) / 8;
    std::vector<uint8_t> pixels;
    if (!ReadPixels(in, h, bytes, pixels, error)) return false;

    // Colour-mapped images take alpha from their map entries, 16-bit grey is always grey + alpha,
    // and true-colour has alpha at 32 bits, or at 16 bits with one attribute bit.
    const bool alpha = h.ColourMapped() ? mapAlpha
        : h.Grey()                      ? h.bits == 16
                                        : h.bits == 32 || (h.bits == 16 && h.AttributeBits() == 1);
    out = PixelBuffer{};
    out.width = h.width, out.height = h.height;
    out.channels = (h.Grey() ? 1 : 3) + (alpha ? 1 : 0);
    out.depth = out.significantBits = 8;
    out.data.resize(out.ByteSize());
    // Descriptor bit 4 mirrors columns and bit 5 stores rows top first. Without bit 5, stream row
    // 0 is the bottom row, so with height 10 it lands at output row 9.
    const bool rightToLeft = h.descriptor & 0x10, topDown = h.descriptor & 0x20;
    bool anyAlpha = false;
    for (uint32_t y = 0; y < h.height; ++y) {
        const uint32_t row = topDown ? y : h.height - 1 - y;
        for (uint32_t x = 0; x < h.width; ++x) {
            const uint8_t* p = pixels.data() + (size_t(y) * h.width + x) * bytes;
            uint8_t* dst = out.data.data() + (size_t(row) * h.width + (rightToLeft ? h.width - 1 - x : x)) * out.channels;
            if (h.Grey()) {
                dst[0] = p[0];
                // 16-bit grey pixels are stored as the grey byte, then the alpha byte.
                if (alpha) dst[1] = p[1], anyAlpha |= p[1] != 0;
                continue;
            }
            uint8_t rgba[4] = {0, 0, 0, 0};
            if (h.ColourMapped()) {
                // 16-bit indices are little-endian.
                const uint32_t index = bytes == 1 ? p[0] : ByteReader::Le16(p);
                // An index outside mapFirst .. mapFirst + mapLength - 1 leaves the pixel as
                // all-zero RGBA.
                if (index >= h.mapFirst && index - h.mapFirst < h.mapLength)
                    std::copy_n(map.data() + 4 * (index - h.mapFirst), 4, rgba);
            } else {
                ToRgba(p, h.bits, alpha, rgba);
            }
            std::copy_n(rgba, out.channels, dst);
            anyAlpha |= alpha && rgba[3] != 0;
        }
        // Progress is reported per stream row; a false return from Report stops the decode as
        // cancelled.
        if (progress && !progress->Report("Load/Image", y + 1, h.height)) return error = "cancelled", false;
    }
    // Alpha all zero: the writer did not use the channel.
    if (alpha && !anyAlpha) {
        // Compacts the buffer in place by dropping the last channel of every pixel. `w` never
        // passes `i`, so each byte is read before it could be overwritten.
        const uint32_t n = out.channels;
        size_t w = 0;
        for (size_t i = 0; i < out.data.size(); ++i)
            if (i % n != n - 1) out.data[w++] = out.data[i];
        out.data.resize(w);
        out.channels = n - 1;
    }
    (void)limits;
    return true;
}

}  // namespace quill
