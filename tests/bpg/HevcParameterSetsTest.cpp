// Rebuilding HEVC parameter sets from the compact header, and the bit-level helpers under it.
#include <gtest/gtest.h>

#include "BitReader.h"
#include "BitWriter.h"
#include "HevcParameterSets.h"

namespace {

using namespace quill::bpg;
using Bytes = std::vector<uint8_t>;

// Drops emulation-prevention bytes, as a decoder does before reading fields.
Bytes Unescape(const Bytes& nal) {
    Bytes out;
    int zeros = 0;
    for (uint8_t b : nal) {
        if (zeros >= 2 && b == 0x03) {
            zeros = 0;
            continue;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
}

TEST(HevcParameterSets, VpsMatchesHandCheckedBytes) {
    // Main profile (8-bit 4:2:0), level 186; the zero runs of the profile block need
    // emulation-prevention bytes.
    const Bytes expected = {0x40, 0x01, 0x0C, 0x01, 0xFF, 0xFF, 0x01, 0x40, 0x00, 0x00, 0x03, 0x00,
                            0x90, 0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x00, 0xBA, 0xAC, 0x09};
    EXPECT_EQ(HevcParameterSets::BuildVps({67, 45, 1, 8}), expected);
}

TEST(HevcParameterSets, SpsRoundsSizeUpToCodingBlocksAndCarriesFields) {
    HevcCodingParams p;
    p.log2MinCbMinus3 = 1;  // 16-pixel coding blocks: 67x45 is coded as 80x48
    p.sao = true;
    p.extensionPresent = true;
    p.rangeExtension = true;
    p.rangeFlags = 0x1FF;
    const Bytes sps = Unescape(HevcParameterSets::BuildSps({67, 45, 3, 10}, p));
    ASSERT_GE(sps.size(), 20u);
    EXPECT_EQ(sps[0], 0x42);
    EXPECT_EQ(sps[1], 0x01);

    // Read the fields back after the ids and the 96-bit profile block.
    BitReader r(sps.data() + 2, sps.size() - 2);
    r.ReadBits(8);
    EXPECT_EQ(r.ReadBits(8), 4u);  // RExt profile for 10-bit 4:4:4
    r.ReadBits(32);
    r.ReadBits(32);
    r.ReadBits(24);
    EXPECT_EQ(r.ReadUe(), 0u);   // sps id
    EXPECT_EQ(r.ReadUe(), 3u);   // chroma format
    EXPECT_FALSE(r.ReadFlag());  // separate colour planes
    EXPECT_EQ(r.ReadUe(), 80u);
    EXPECT_EQ(r.ReadUe(), 48u);
    EXPECT_FALSE(r.ReadFlag());  // conformance window
    EXPECT_EQ(r.ReadUe(), 2u);   // luma depth - 8
    EXPECT_EQ(r.ReadUe(), 2u);   // chroma depth - 8
    EXPECT_EQ(r.ReadUe(), 4u);   // log2 of the picture order count range - 4
    EXPECT_TRUE(r.ReadFlag());   // sub-layer ordering info
    EXPECT_EQ(r.ReadUe(), 1u);   // two pictures buffered, as animations need
    r.ReadUe();
    r.ReadUe();
    EXPECT_EQ(r.ReadUe(), 1u);  // minimum coding block from the compact header
    for (int i = 0; i < 5; ++i) EXPECT_EQ(r.ReadUe(), 0u);
    EXPECT_FALSE(r.ReadFlag());  // scaling lists
    EXPECT_TRUE(r.ReadFlag());   // asymmetric motion partitions
    EXPECT_TRUE(r.ReadFlag());   // SAO from the compact header
    EXPECT_FALSE(r.ReadFlag());  // PCM
    EXPECT_EQ(r.ReadUe(), 0u);   // short-term reference picture sets
    EXPECT_FALSE(r.ReadFlag());  // long-term references
    EXPECT_TRUE(r.ReadFlag());   // temporal motion vector prediction
    EXPECT_FALSE(r.ReadFlag());  // strong intra smoothing
    EXPECT_FALSE(r.ReadFlag());  // VUI
    EXPECT_TRUE(r.ReadFlag());   // SPS extension
    EXPECT_TRUE(r.ReadFlag());   // range extension
    EXPECT_EQ(r.ReadBits(7), 0u);
    EXPECT_EQ(r.ReadBits(9), 0x1FFu);
    EXPECT_TRUE(r.ReadFlag());  // stop bit
    EXPECT_EQ(r.BitPosition() % 8 == 0 ? 0u : r.ReadBits(8 - r.BitPosition() % 8), 0u);
    EXPECT_EQ(r.BitPosition(), (sps.size() - 2) * 8);
    EXPECT_FALSE(r.Failed());
}

TEST(HevcParameterSets, ParsesCompactHeaderAndRejectsBrokenOnes) {
    // length 3; fields: ue 1, ue 1, ue 0, ue 2, ue 1, sao 1, pcm 0, strong 1, ext 0.
    // bits: 010 010 1 011 010 1 0 1 0 -> 0100 1010 1101 0101 0000 0000
    const Bytes good = {0x03, 0x4A, 0xD5, 0x00};
    size_t pos = 0;
    HevcCodingParams p;
    std::string error;
    ASSERT_TRUE(HevcParameterSets::ParseCompactHeader(good.data(), good.size(), pos, p, error)) << error;
    EXPECT_EQ(pos, 4u);
    EXPECT_EQ(p.log2MinCbMinus3, 1u);
    EXPECT_EQ(p.log2DiffMaxMinCb, 1u);
    EXPECT_EQ(p.log2MinTbMinus2, 0u);
    EXPECT_EQ(p.log2DiffMaxMinTb, 2u);
    EXPECT_EQ(p.maxTransformDepthIntra, 1u);
    EXPECT_TRUE(p.sao);
    EXPECT_FALSE(p.pcm);
    EXPECT_TRUE(p.strongIntraSmoothing);
    EXPECT_FALSE(p.extensionPresent);

    const std::pair<Bytes, const char*> bad[] = {
        {{0x05, 0x4A}, "file truncated"},
        {{0x01, 0x4A}, "too short for its fields"},
        {{0x80, 0x01}, "malformed length"},
        {{0x02, 0x11, 0xE0}, "block size field out of range"},  // minimum coding block 2^10
    };
    for (const auto& [bytes, text] : bad) {
        pos = 0;
        EXPECT_FALSE(HevcParameterSets::ParseCompactHeader(bytes.data(), bytes.size(), pos, p, error));
        EXPECT_NE(error.find(text), std::string::npos) << error;
    }
}

TEST(HevcParameterSets, EscapesStartCodePrefixes) {
    const std::pair<Bytes, Bytes> cases[] = {
        {{0x00, 0x00, 0x00}, {0x00, 0x00, 0x03, 0x00}},
        {{0x00, 0x00, 0x01}, {0x00, 0x00, 0x03, 0x01}},
        {{0x00, 0x00, 0x03}, {0x00, 0x00, 0x03, 0x03}},
        {{0x00, 0x00, 0x04}, {0x00, 0x00, 0x04}},
        {{0x00, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x00}},
        {{0x00, 0x01, 0x00, 0x00}, {0x00, 0x01, 0x00, 0x00}},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(HevcParameterSets::EscapeRbsp(in), out);
}

TEST(BitReaderWriter, ExpGolombRoundTripsAtEdges) {
    const uint32_t values[] = {0, 1, 2, 3, 254, 255, 65535, 0x7FFFFFFF, 0xFFFFFFFE};
    BitWriter w;
    for (uint32_t v : values) w.WriteUe(v);
    w.WriteTrailingBits();
    BitReader r(w.Bytes().data(), w.Bytes().size());
    for (uint32_t v : values) EXPECT_EQ(r.ReadUe(), v);
    EXPECT_FALSE(r.Failed());
    r.ReadBits(16);
    EXPECT_TRUE(r.Failed());  // reading past the end is reported, not undefined
}

}  // namespace
