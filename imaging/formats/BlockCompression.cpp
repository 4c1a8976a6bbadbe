/*
 * Decodes 4×4 blocks of BC1 to BC5 into RGBA bytes. ColourBlock handles the colour half shared by
 * BC1, BC2 and BC3. InterpolatedChannel decodes one channel of BC3 alpha and of BC4 and BC5. The
 * public decoders combine these helpers. The signed variants shift the endpoints and reuse the
 * unsigned ones.
 */
#include "BlockCompression.h"

#include <algorithm>
#include <cstring>

namespace quill::bc {
namespace {

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// 5- and 6-bit values widened by repeating their top bits, so that the maximum is 255.
void Expand565(uint16_t c, uint8_t rgb[3]) {
    const uint8_t r = uint8_t(c >> 11 & 31), g = uint8_t(c >> 5 & 63), b = uint8_t(c & 31);
    // Repeating the top bits makes the maximum map to 255. For example, 5-bit 31 becomes 248 | 7.
    rgb[0] = uint8_t(r << 3 | r >> 2);
    rgb[1] = uint8_t(g << 2 | g >> 4);
    rgb[2] = uint8_t(b << 3 | b >> 2);
}

void ColourBlock(const uint8_t* block, uint8_t* out, bool fourColoursAlways, bool punchThrough) {
    const uint16_t c0 = uint16_t(block[0] | block[1] << 8), c1 = uint16_t(block[2] | block[3] << 8);
    uint8_t palette[4][4];
    Expand565(c0, palette[0]);
    Expand565(c1, palette[1]);
    for (int i = 0; i < 4; ++i) palette[i][3] = 255;
    for (int ch = 0; ch < 3; ++ch) {
        const int a = palette[0][ch], b = palette[1][ch];
        // Colour values compared as integers: c0 > c1 selects four colours, otherwise three
        // colours plus black. BC2 and BC3 always use four colours.
        if (c0 > c1 || fourColoursAlways) {
            // Thirds with rounding. For example, a = 0 and b = 255 give 85 and 170.
            palette[2][ch] = uint8_t((2 * a + b + 1) / 3);
            palette[3][ch] = uint8_t((a + 2 * b + 1) / 3);
        } else {
            palette[2][ch] = uint8_t((a + b + 1) / 2);
            palette[3][ch] = 0;
        }
    }
    // Only three-colour blocks with punch-through make index 3 transparent.
    if (!(c0 > c1 || fourColoursAlways) && punchThrough) palette[3][3] = 0;
    const uint32_t indices = Le32(block + 4);
    // Two bits per pixel, with pixel 0 in the lowest bits.
    for (int i = 0; i < kPixels; ++i) std::memcpy(out + 4 * i, palette[indices >> (2 * i) & 3], 4);
}

// Eight values between two endpoints (six interpolated, or four plus 0 and 255), 3-bit indices.
void InterpolatedChannel(const uint8_t* block, uint8_t* out, int channel) {
    const int a = block[0], b = block[1];
    int values[8] = {a, b};
    if (a > b) {
        // For example, a = 255 and b = 0 give values[2] = (6·255 + 3) / 7 = 219.
        for (int i = 1; i < 7; ++i) values[i + 1] = ((7 - i) * a + i * b + 3) / 7;
    } else {
        for (int i = 1; i < 5; ++i) values[i + 1] = ((5 - i) * a + i * b + 2) / 5;
        values[6] = 0, values[7] = 255;
    }
    uint64_t bits = 0;
    // 48 bits of 3-bit indices, with pixel 0 in the lowest bits.
    for (int i = 0; i < 6; ++i) bits |= uint64_t(block[2 + i]) << (8 * i);
    for (int i = 0; i < kPixels; ++i) out[4 * i + channel] = uint8_t(values[bits >> (3 * i) & 7]);
}

}  // namespace

void DecodeBc1(const uint8_t* block, uint8_t* out, bool punchThrough) { ColourBlock(block, out, false, punchThrough); }

void DecodeBc2(const uint8_t* block, uint8_t* out) {
    ColourBlock(block + 8, out, true, false);
    for (int i = 0; i < kPixels; ++i) {
        // Pixel 0 is the low nibble of byte 0. Multiplying by 17 maps 0..15 onto 0..255.
        const int nibble = block[i / 2] >> (4 * (i & 1)) & 15;
        out[4 * i + 3] = uint8_t(nibble * 17);
    }
}

void DecodeBc3(const uint8_t* block, uint8_t* out) {
    ColourBlock(block + 8, out, true, false);
    InterpolatedChannel(block, out, 3);
}

void DecodeBc4(const uint8_t* block, uint8_t* out) {
    InterpolatedChannel(block, out, 0);
    // One channel shown as grey: red is copied into green and blue, and alpha is opaque.
    for (int i = 0; i < kPixels; ++i) out[4 * i + 1] = out[4 * i + 2] = out[4 * i], out[4 * i + 3] = 255;
}

void DecodeBc5(const uint8_t* block, uint8_t* out) {
    InterpolatedChannel(block, out, 0);
    InterpolatedChannel(block + 8, out, 1);
    for (int i = 0; i < kPixels; ++i) out[4 * i + 2] = 0, out[4 * i + 3] = 255;
}

// Shifting both endpoints by 128 keeps their order, so the unsigned interpolation then gives
// each value shifted alike.
void DecodeBc4Signed(const uint8_t* block, uint8_t* out) {
    uint8_t shifted[8];
    std::copy(block, block + 8, shifted);
    // Only the two endpoint bytes change. The index bytes are left as they are. XOR with 0x80 maps
    // −128 to 0 and 127 to 255.
    shifted[0] ^= 0x80, shifted[1] ^= 0x80;
    DecodeBc4(shifted, out);
}

void DecodeBc5Signed(const uint8_t* block, uint8_t* out) {
    uint8_t shifted[16];
    std::copy(block, block + 16, shifted);
    // Bytes 8 and 9 are the endpoints of the second channel.
    shifted[0] ^= 0x80, shifted[1] ^= 0x80, shifted[8] ^= 0x80, shifted[9] ^= 0x80;
    DecodeBc5(shifted, out);
}

}  // namespace quill::bc
