/*
 * Decodes RLA images into 8- or 16-bit grey, grey+alpha, RGB or RGBA buffers. ReadHeader reads
 * big-endian fields at fixed offsets in the 740-byte header. It refuses empty windows, channel
 * counts outside its range, and float or over-16-bit samples. Decode follows the offset table (one
 * 4-byte entry per scanline), reads each channel through ReadChannel and DecodeRuns, then scales
 * samples to the buffer depth and stores them. Once every row is in, Unpremultiply inspects the
 * whole buffer to decide whether colour was premultiplied.
 */
#include "RlaDecoder.h"

#include <algorithm>
#include <vector>

#include "ByteReader.h"

namespace quill {
namespace {

constexpr size_t kHeaderSize = 740;
constexpr uint16_t kStorageFloat = 4;

struct RlaHeader {
    int32_t left = 0, right = 0, bottom = 0, top = 0;  // active window, inclusive
    uint16_t storage = 0;
    int32_t colorChannels = 0;
    int32_t matteChannels = 0;
    uint32_t colorBits = 8;
    uint32_t matteBits = 8;
    // Sizes come from the inclusive window, so left 0 and right 639 give 640. ReadHeader ensures
    // each size is at least 1.
    uint32_t Width() const { return uint32_t(right - left + 1); }
    uint32_t Height() const { return uint32_t(top - bottom + 1); }
};

// Header fields are signed big-endian 16-bit values.
int16_t S16(const uint8_t* p) { return int16_t(ByteReader::Be16(p)); }

// A bit count of 0 appears in files of old writers and means 8.
uint32_t Bits(int16_t v) { return v == 0 ? 8 : uint32_t(v); }

bool ReadHeader(const uint8_t* data, size_t size, RlaHeader& h, std::string& error) {
    if (size < kHeaderSize) {
        error = "RLA file too short for its 740-byte header: " + std::to_string(size) + " bytes";
        return false;
    }
    h.left = S16(data + 8), h.right = S16(data + 10), h.bottom = S16(data + 12), h.top = S16(data + 14);
    h.storage = ByteReader::Be16(data + 18);
    h.colorChannels = S16(data + 20);
    h.matteChannels = S16(data + 22);
    h.colorBits = Bits(S16(data + 658));
    h.matteBits = Bits(S16(data + 662));
    if (h.right < h.left || h.top < h.bottom) {
        error = "RLA active window (" + std::to_string(h.left) + ".." + std::to_string(h.right) + ", " +
            std::to_string(h.bottom) + ".." + std::to_string(h.top) + ") is empty";
        return false;
    }
    // Counts are capped at 64, which bounds the per-row channel loop.
    if (h.colorChannels < 1 || h.colorChannels > 64 || h.matteChannels < 0 || h.matteChannels > 64) {
        error = "RLA channel counts " + std::to_string(h.colorChannels) + " colour, " + std::to_string(h.matteChannels) +
            " matte are not supported";
        return false;
    }
    if (h.storage == kStorageFloat || h.colorBits > 16 || h.matteBits > 16) {
        error = "RLA sample type (storage " + std::to_string(h.storage) + ", " + std::to_string(h.colorBits) +
            " bits) is not supported; only integer samples up to 16 bits are";
        return false;
    }
    return true;
}

// Decodes one run-length encoded channel of a scanline into `out` (its size is the expected
// byte count). A count byte c >= 0 repeats the next byte c+1 times; c < 0 copies -c bytes.
bool DecodeRuns(const uint8_t* in, size_t inSize, std::vector<uint8_t>& out) {
    size_t i = 0, o = 0;
    // Stops once out is full, even if input remains, and a repeat longer than the room left is cut
    // to fit. Bytes 02 41 give 41 41 41, and FE 41 42 give 41 42. Succeeds only when every
    // expected byte was produced.
    while (o < out.size() && i < inSize) {
        const int8_t c = int8_t(in[i++]);
        if (c >= 0) {
            if (i >= inSize) return false;
            const size_t n = std::min<size_t>(size_t(c) + 1, out.size() - o);
            std::fill_n(out.begin() + long(o), n, in[i++]);
            o += n;
        } else {
            // A copy run is also cut short at the end of the input; the loop then ends and the
            // final size check decides.
            const size_t n = std::min<size_t>(size_t(-c), std::min(out.size() - o, inSize - i));
            std::copy_n(in + i, n, out.begin() + long(o));
            i += n, o += n;
        }
    }
    return o == out.size();
}

// Reads the next channel of a scanline at the reader's position: a big-endian length, then runs.
// Multi-byte samples come as byte planes, most significant plane first.
bool ReadChannel(ByteReader& r, uint32_t width, uint32_t bits, std::vector<uint16_t>& samples, std::string& where) {
    uint16_t length = 0;
    // length covers only this channel's encoded bytes, and skipping it leaves the reader at the
    // next channel.
    if (!r.U16BE(length) || length > r.Remaining()) return where = "channel length beyond the file", false;
    const uint32_t bytes = bits > 8 ? 2 : 1;
    std::vector<uint8_t> planes(size_t(width) * bytes);
    if (!DecodeRuns(r.Here(), length, planes)) return where = "run-length data ends early", false;
    r.Skip(length);
    samples.resize(width);
    // With width 2, planes 12 34 56 78 give samples 0x1256 and 0x3478.
    for (uint32_t x = 0; x < width; ++x) samples[x] = bytes == 2 ? uint16_t(planes[x] << 8 | planes[width + x]) : planes[x];
    return true;
}

// Scales a sample of `bits` bits to the buffer's depth (8 or 16).
uint16_t Scale(uint32_t v, uint32_t bits, uint32_t depth) {
    // Rounds to the nearest value and clamps anything above the source maximum. From 4 bits to 8,
    // 15 maps to 255 and 7 maps to (7*255+7)/15 = 119.
    const uint32_t max = (1u << bits) - 1, outMax = (1u << depth) - 1;
    return uint16_t(bits == depth ? v : (std::min(v, max) * outMax + max / 2) / max);
}

// At depth 8 the value must already fit in a byte; Scale guarantees that.
void Store(PixelBuffer& out, size_t index, uint16_t v) {
    if (out.depth == 16)
        out.Samples16()[index] = v;
    else
        out.data[index] = uint8_t(v);
}

uint32_t Load(const PixelBuffer& out, size_t index) { return out.depth == 16 ? out.Samples16()[index] : out.data[index]; }

// Divides premultiplied colour by alpha, unless some colour exceeds its alpha (straight data).
void Unpremultiply(PixelBuffer& out) {
    // Alpha is the last channel. If any colour sample exceeds its alpha, the data cannot be
    // premultiplied, and the buffer is left untouched.
    const size_t pixels = size_t(out.width) * out.height, colours = out.channels - 1;
    for (size_t p = 0; p < pixels; ++p)
        for (size_t c = 0; c < colours; ++c)
            if (Load(out, p * out.channels + c) > Load(out, p * out.channels + colours)) return;
    const uint32_t max = (1u << out.depth) - 1;
    for (size_t p = 0; p < pixels; ++p) {
        const uint32_t a = Load(out, p * out.channels + colours);
        // Zero and full alpha need no change. Other colours are scaled by max / a with rounding:
        // at 8 bits, colour 64 with alpha 128 becomes (64*255+64)/128 = 128.
        if (a == 0 || a == max) continue;
        for (size_t c = 0; c < colours; ++c) {
            const size_t i = p * out.channels + c;
            Store(out, i, uint16_t(std::min(max, (Load(out, i) * max + a / 2) / a)));
        }
    }
}

}  // namespace

bool RlaDecoder::Probe(const uint8_t* data, size_t size, ProbeResult& out, std::string& error) {
    RlaHeader h;
    if (!ReadHeader(data, size, h, error)) return false;
    out.width = h.Width();
    out.height = h.Height();
    return true;
}

bool RlaDecoder::Decode(const uint8_t* data, size_t size, PixelBuffer& out, CodecProgress* progress, const DecodeLimits& limits,
                        std::string& error) {
    RlaHeader h;
    if (!ReadHeader(data, size, h, error)) return false;
    const uint32_t w = h.Width(), height = h.Height();
    const bool alpha = h.matteChannels > 0;
    // Three or more colour channels give RGB from the first three; one or two give grey from the
    // first.
    const uint32_t colours = h.colorChannels >= 3 ? 3 : 1;
    // One depth serves all channels: if colour or matte needs more than 8 bits, the whole buffer
    // is 16-bit.
    const uint32_t depth = std::max(h.colorBits, alpha ? h.matteBits : 0u) > 8 ? 16 : 8;
    const uint64_t bytes = uint64_t(w) * height * (colours + alpha) * (depth / 8);
    if (w > limits.maxDimension || height > limits.maxDimension || uint64_t(w) * height > limits.maxPixels ||
        bytes > limits.maxBytes) {
        error = "RLA size " + std::to_string(w) + "x" + std::to_string(height) + " exceeds the decode limits";
        return false;
    }
    // The offset table must fit after the header before any row is read.
    if (kHeaderSize + uint64_t(height) * 4 > size) {
        error = "RLA scanline table of " + std::to_string(height) + " entries runs past the end of the file";
        return false;
    }
    out = PixelBuffer{};
    out.width = w;
    out.height = height;
    out.channels = colours + (alpha ? 1 : 0);
    out.depth = depth;
    out.significantBits = std::max(h.colorBits, alpha ? h.matteBits : 0u);
    out.data.resize(out.ByteSize());

    std::vector<uint16_t> samples;
    for (uint32_t row = 0; row < height; ++row) {
        if (progress && row % 64 == 0 && !progress->Report("Load/Image", row, height)) return error = "cancelled", false;
        // A fresh reader per row seeks to that row's table offset, so rows may be stored in any
        // order in the file.
        const uint32_t offset = ByteReader::Be32(data + kHeaderSize + size_t(row) * 4);
        ByteReader r(data, size);
        const uint32_t y = height - 1 - row;  // scanlines are stored bottom-up
        std::string where;
        if (!r.Seek(offset)) where = "offset " + std::to_string(offset) + " beyond the file";
        // Only the colour channels and the first matte channel are read; any later channels in the
        // row are never touched.
        for (int32_t c = 0; where.empty() && c < h.colorChannels + (alpha ? 1 : 0); ++c) {
            const bool matte = c >= h.colorChannels;
            const uint32_t bits = matte ? h.matteBits : h.colorBits;
            if (!ReadChannel(r, w, bits, samples, where)) break;
            const uint32_t target = matte ? colours : uint32_t(c);
            // Colour channels past the third are still read, to advance the reader, but are not
            // stored.
            if (target >= out.channels || (!matte && uint32_t(c) >= colours)) continue;  // extra colour channels
            for (uint32_t x = 0; x < w; ++x)
                Store(out, (size_t(y) * w + x) * out.channels + target, Scale(samples[x], bits, depth));
        }
        if (!where.empty()) {
            error = "RLA scanline " + std::to_string(row) + ": " + where;
            return false;
        }
    }
    // Runs after all rows, because the premultiplied test needs every pixel.
    if (alpha) Unpremultiply(out);
    // The result of this final report is ignored, since the image is already complete.
    if (progress) progress->Report("Load/Image", height, height);
    return true;
}

}  // namespace quill
