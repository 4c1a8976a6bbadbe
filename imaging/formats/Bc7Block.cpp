// BC7: eight modes that differ in subsets, endpoint precision, p-bits and index widths. The
// partition and anchor tables are those of the format's published definition.
#include <cstring>
#include <utility>

#include "BlockCompression.h"

namespace quill::bc {
namespace {

// Bit widths of one BC7 mode. Fields that are 0 are absent from the block.
struct Mode {
    uint8_t subsets, partitionBits, rotationBits, selectorBits, colourBits, alphaBits;
    uint8_t pBits;  // 0 none, 1 one per endpoint, 2 one per subset
    uint8_t indexBits, index2Bits;
};

// Indexed by mode number, with fields in the order of Mode.
constexpr Mode kModes[8] = {
    {3, 4, 0, 0, 4, 0, 1, 3, 0}, {2, 6, 0, 0, 6, 0, 2, 3, 0}, {3, 6, 0, 0, 5, 0, 0, 2, 0}, {2, 6, 0, 0, 7, 0, 1, 2, 0},
    {1, 0, 2, 1, 5, 6, 0, 2, 3}, {1, 0, 2, 0, 7, 8, 0, 2, 2}, {1, 0, 0, 0, 7, 7, 1, 4, 0}, {2, 6, 0, 0, 5, 5, 1, 2, 0},
};

// Two subsets: bit i set when texel i is in subset 1.
constexpr uint16_t kPartition2[64] = {
    0xcccc, 0x8888, 0xeeee, 0xecc8, 0xc880, 0xfeec, 0xfec8, 0xec80, 0xc800, 0xffec, 0xfe80, 0xe800, 0xffe8,
    0xff00, 0xfff0, 0xf000, 0xf710, 0x008e, 0x7100, 0x08ce, 0x008c, 0x7310, 0x3100, 0x8cce, 0x088c, 0x3110,
    0x6666, 0x366c, 0x17e8, 0x0ff0, 0x718e, 0x399c, 0xaaaa, 0xf0f0, 0x5a5a, 0x33cc, 0x3c3c, 0x55aa, 0x9696,
    0xa55a, 0x73ce, 0x13c8, 0x324c, 0x3bdc, 0x6996, 0xc33c, 0x9966, 0x0660, 0x0272, 0x04e4, 0x4e40, 0x2720,
    0xc936, 0x936c, 0x39c6, 0x639c, 0x9336, 0x9cc6, 0x817e, 0xe718, 0xccf0, 0x0fcc, 0x7744, 0xee22,
};
// For each two-subset partition, the texel holding subset 1's anchor. Texel 0 is always subset 0's
// anchor.
constexpr uint8_t kAnchor2[64] = {
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 2, 8, 2, 2,  8,  8, 15, 2,  8,  2,  2,  8,  8, 2, 2,
    15, 15, 6,  8,  2,  8,  15, 15, 2,  8,  2,  2,  2,  15, 15, 6,  6,  2, 6, 8, 15, 15, 2, 2,  15, 15, 15, 15, 15, 2, 2, 15,
};
// Three subsets: two bits per texel, texel 0 lowest.
constexpr uint32_t kPartition3[64] = {
    0xaa685050u, 0x6a5a5040u, 0x5a5a4200u, 0x5450a0a8u, 0xa5a50000u, 0xa0a05050u, 0x5555a0a0u, 0x5a5a5050u,
    0xaa550000u, 0xaa555500u, 0xaaaa5500u, 0x90909090u, 0x94949494u, 0xa4a4a4a4u, 0xa9a59450u, 0x2a0a4250u,
    0xa5945040u, 0x0a425054u, 0xa5a5a500u, 0x55a0a0a0u, 0xa8a85454u, 0x6a6a4040u, 0xa4a45000u, 0x1a1a0500u,
    0x0050a4a4u, 0xaaa59090u, 0x14696914u, 0x69691400u, 0xa08585a0u, 0xaa821414u, 0x50a4a450u, 0x6a5a0200u,
    0xa9a58000u, 0x5090a0a8u, 0xa8a09050u, 0x24242424u, 0x00aa5500u, 0x24924924u, 0x24499224u, 0x50a50a50u,
    0x500aa550u, 0xaaaa4444u, 0x66660000u, 0xa5a0a5a0u, 0x50a050a0u, 0x69286928u, 0x44aaaa44u, 0x66666600u,
    0xaa444444u, 0x54a854a8u, 0x95809580u, 0x96969600u, 0xa85454a8u, 0x80959580u, 0xaa141414u, 0x96960000u,
    0xaaaa1414u, 0xa05050a0u, 0xa0a5a5a0u, 0x96000000u, 0x40804080u, 0xa9a8a9a8u, 0xaaaaaa44u, 0x2a4a5254u,
};
// Together with kAnchor3b, gives the two further anchor texels of three-subset partitions.
constexpr uint8_t kAnchor3a[64] = {
    3, 3,  15, 15, 8, 3,  15, 15, 8,  8, 6,  6, 6,  5,  3,  3,  3, 3,  8, 15, 3, 3, 6, 10, 5, 8,  8, 6,  8,  5,  15, 15,
    8, 15, 3,  5,  6, 10, 8,  15, 15, 3, 15, 5, 15, 15, 15, 15, 3, 15, 5, 5,  5, 8, 5, 10, 5, 10, 8, 13, 15, 12, 3,  3,
};
constexpr uint8_t kAnchor3b[64] = {
    15, 8, 8,  3,  15, 15, 3, 8,  15, 15, 15, 15, 15, 15, 15, 8, 15, 8, 15, 3,  15, 8,  15, 8,  3,  15, 6,  10, 15, 15, 10, 8,
    15, 3, 15, 10, 10, 8,  9, 10, 6,  15, 8,  15, 3,  6,  6,  8, 15, 3, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 3,  15, 15, 8,
};

// Interpolation weights out of 64, one table for each index width.
constexpr uint8_t kWeights2[4] = {0, 21, 43, 64};
constexpr uint8_t kWeights3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
constexpr uint8_t kWeights4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

// Any width other than 2 or 3 uses the 4-bit table. An index always fits its table because it has
// at most that many bits.
int Weight(int bits, uint32_t index) { return bits == 2 ? kWeights2[index] : bits == 3 ? kWeights3[index] : kWeights4[index]; }

// Fields of the 128-bit block, least significant bit first.
class Bits {
public:
    explicit Bits(const uint8_t* block)
        : block_(block) { }
    // Reads `count` bits starting at the current position, least significant first, and advances.
    // A count of 0 returns 0 and consumes nothing, so fields a mode lacks cost no bits.
    uint32_t Get(int count) {
        uint32_t v = 0;
        for (int i = 0; i < count; ++i, ++pos_) v |= uint32_t(block_[pos_ >> 3] >> (pos_ & 7) & 1) << i;
        return v;
    }

private:
    const uint8_t* block_;
    // Shared by successive Get calls, so the fields must be read in block order.
    int pos_ = 0;
};

// Single-subset modes put every texel in subset 0.
uint32_t SubsetOf(const Mode& m, uint32_t partition, int texel) {
    if (m.subsets == 2) return kPartition2[partition] >> texel & 1;
    if (m.subsets == 3) return kPartition3[partition] >> (2 * texel) & 3;
    return 0;
}

// Each anchor's index is stored with its top bit implied to be 0, so it is read one bit shorter.
bool IsAnchor(const Mode& m, uint32_t partition, int texel) {
    if (texel == 0) return true;
    if (m.subsets == 2) return kAnchor2[partition] == texel;
    if (m.subsets == 3) return kAnchor3a[partition] == texel || kAnchor3b[partition] == texel;
    return false;
}

// Rounded weighted mean. For example, a = 0, b = 255 and weight 21 give (5355 + 32) >> 6 = 84.
int Mix(int a, int b, int weight) { return ((64 - weight) * a + weight * b + 32) >> 6; }

}  // namespace

void DecodeBc7(const uint8_t* block, uint8_t* out) {
    int mode = 0;
    while (mode < 8 && !(block[0] >> mode & 1)) ++mode;
    // No bit set in the first byte is a reserved encoding, and it decodes as all zeros.
    if (mode == 8) return void(std::memset(out, 0, 4 * kPixels));
    const Mode& m = kModes[mode];
    Bits in(block);
    // Skips the mode's zero bits and its terminating one bit.
    in.Get(mode + 1);
    const uint32_t partition = in.Get(m.partitionBits);
    const uint32_t rotation = in.Get(m.rotationBits);
    const uint32_t selector = in.Get(m.selectorBits);
    const int endpoints = 2 * m.subsets;
    int ep[6][4] = {};
    // Stored channel by channel: red for all endpoints, then green, then blue.
    for (int c = 0; c < 3; ++c)
        for (int e = 0; e < endpoints; ++e) ep[e][c] = int(in.Get(m.colourBits));
    // Modes without alpha get opaque 255, which the widening loop then leaves alone because their
    // bit count is 0.
    for (int e = 0; e < endpoints; ++e) ep[e][3] = m.alphaBits ? int(in.Get(m.alphaBits)) : 255;
    uint32_t pbit[6] = {};
    if (m.pBits == 1)
        for (int e = 0; e < endpoints; ++e) pbit[e] = in.Get(1);
    // Shared p-bits: each subset's single bit applies to both of its endpoints.
    if (m.pBits == 2)
        for (int s = 0; s < m.subsets; ++s) pbit[2 * s] = pbit[2 * s + 1] = in.Get(1);
    // Endpoints widened to 8 bits by repeating their top bits, the p-bit being the lowest bit.
    for (int e = 0; e < endpoints; ++e) {
        for (int c = 0; c < 4; ++c) {
            const int bits = c < 3 ? m.colourBits : m.alphaBits;
            if (bits == 0) continue;
            uint32_t v = uint32_t(ep[e][c]);
            int total = bits;
            if (m.pBits) v = v << 1 | pbit[e], ++total;
            // Shifts the value to the top of the byte and fills the low bits with its own top
            // bits. For 5 colour bits plus a p-bit (total 6), v = 63 gives 252 | 3 = 255. With a
            // total of 8 the value is unchanged.
            ep[e][c] = int((v << (8 - total) | v >> (2 * total - 8)) & 0xFF);
        }
    }
    uint32_t index[kPixels], index2[kPixels] = {};
    // All first indices come before any second index, matching the block layout.
    for (int i = 0; i < kPixels; ++i) index[i] = in.Get(m.indexBits - (IsAnchor(m, partition, i) ? 1 : 0));
    if (m.index2Bits)
        for (int i = 0; i < kPixels; ++i) index2[i] = in.Get(m.index2Bits - (i == 0 ? 1 : 0));
    for (int i = 0; i < kPixels; ++i) {
        const uint32_t s = SubsetOf(m, partition, i);
        const int *a = ep[2 * s], *b = ep[2 * s + 1];
        int colourWeight = Weight(m.indexBits, index[i]), alphaWeight = colourWeight;
        if (m.index2Bits) {
            const int second = Weight(m.index2Bits, index2[i]);
            // The selector chooses which index set drives colour. The other set drives alpha.
            if (selector)
                colourWeight = second;
            else
                alphaWeight = second;
        }
        int px[4];
        for (int c = 0; c < 3; ++c) px[c] = Mix(a[c], b[c], colourWeight);
        px[3] = Mix(a[3], b[3], alphaWeight);
        // Rotation 1, 2 or 3 swaps alpha with red, green or blue.
        if (rotation) std::swap(px[3], px[rotation - 1]);
        for (int c = 0; c < 4; ++c) out[4 * i + c] = uint8_t(px[c]);
    }
}

}  // namespace quill::bc
