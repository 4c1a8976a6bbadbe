// Splitting the HEVC data of a BPG file into NAL units and routing them to the two streams.
#include <gtest/gtest.h>

#include "BpgNalRouter.h"

namespace {

using quill::bpg::BpgNalRouter;
using quill::bpg::NalSpan;
using quill::bpg::RoutedNals;
using Bytes = std::vector<uint8_t>;

std::vector<Bytes> SplitAll(const Bytes& data) {
    std::vector<Bytes> out;
    size_t pos = 0;
    NalSpan nal;
    while (BpgNalRouter::Next(data.data(), data.size(), pos, nal)) out.emplace_back(nal.data, nal.data + nal.size);
    return out;
}

TEST(BpgNalRouter, SplitsOnThreeAndFourByteStartCodes) {
    // The first NAL has no start code; the zero before 00 00 01 belongs to the start code.
    EXPECT_EQ(SplitAll({0x44, 0x01, 0xAA, 0x00, 0x00, 0x01, 0x26, 0x01, 0x00, 0x00, 0x00, 0x01, 0x02, 0x01, 0xBB}),
              (std::vector<Bytes>{{0x44, 0x01, 0xAA}, {0x26, 0x01}, {0x02, 0x01, 0xBB}}));
    // Emulation-prevented zeros stay inside the NAL; empty NALs between start codes vanish.
    EXPECT_EQ(SplitAll({0x00, 0x00, 0x01, 0x44, 0x00, 0x00, 0x03, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01}),
              (std::vector<Bytes>{{0x44, 0x00, 0x00, 0x03, 0x01}}));
    EXPECT_TRUE(SplitAll({}).empty());
}

TEST(BpgNalRouter, RoutesFirstPictureOfEachLayerAndMovesAlphaToBaseLayer) {
    // alpha PPS, colour PPS, alpha slice, colour slice, then the next picture's slices.
    const Bytes data = {0x44, 0x09, 0xA1, 0x00, 0x00, 0x01, 0x44, 0x01, 0xC1, 0x00, 0x00, 0x01, 0x26,
                        0x09, 0x80, 0x11, 0x00, 0x00, 0x01, 0x26, 0x01, 0x80, 0x22, 0x00, 0x00, 0x01,
                        0x02, 0x09, 0x80, 0x33, 0x00, 0x00, 0x01, 0x02, 0x01, 0x80, 0x44};
    RoutedNals routed;
    std::string error;
    ASSERT_TRUE(BpgNalRouter::Route(data.data(), data.size(), true, routed, error)) << error;
    EXPECT_EQ(routed.alpha, (std::vector<Bytes>{{0x44, 0x01, 0xA1}, {0x26, 0x01, 0x80, 0x11}}));
    EXPECT_EQ(routed.colour, (std::vector<Bytes>{{0x44, 0x01, 0xC1}, {0x26, 0x01, 0x80, 0x22}}));
    EXPECT_FALSE(routed.colourEndsData);  // another picture follows: nothing was cut from this one

    const Bytes still(data.begin(), data.begin() + 23);
    ASSERT_TRUE(BpgNalRouter::Route(still.data(), still.size(), true, routed, error)) << error;
    EXPECT_TRUE(routed.colourEndsData);
    EXPECT_FALSE(routed.alphaEndsData);
}

TEST(BpgNalRouter, RefusesAFloodOfTinyNalUnits) {
    Bytes data;
    for (int i = 0; i < 5000; ++i) data.insert(data.end(), {0x44, 0x01, 0x00, 0x00, 0x01});
    RoutedNals routed;
    std::string error;
    EXPECT_FALSE(BpgNalRouter::Route(data.data(), data.size(), false, routed, error));
    EXPECT_NE(error.find("more than 4096 NAL units"), std::string::npos) << error;
}

}  // namespace
