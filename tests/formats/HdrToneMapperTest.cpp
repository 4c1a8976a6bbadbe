/*
 * Checks HdrToneMapper::Apply on one-row grey images of 16-bit, three-channel pixels. PqCode turns
 * a light level in nits into its PQ code, so the inputs correspond to known brightnesses. The
 * tests then check where those brightnesses land after mapping to SDR and that hues survive, and
 * confirm that 8-bit buffers are refused.
 */
#include "HdrToneMapper.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quill {
namespace {

// PQ signal for a light level in nits (inverse of the ST 2084 curve), as a 16-bit code.
uint16_t PqCode(double nits) {
    constexpr double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128;
    constexpr double c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
    // Light is normalised to the 10000-nit peak of the PQ curve, and the signal is then scaled to
    // the full 16-bit range with rounding.
    const double y = std::pow(nits / 10000, m1);
    return uint16_t(std::lround(std::pow((c1 + c2 * y) / (1 + c3 * y), m2) * 65535));
}

PixelBuffer Grey(std::initializer_list<uint16_t> codes) {
    PixelBuffer b;
    b.width = uint32_t(codes.size());
    b.height = 1;
    b.channels = 3;
    b.depth = b.significantBits = 16;
    b.data.resize(b.ByteSize());
    size_t i = 0;
    // Each code fills R, G and B of one pixel, so pixel p's samples sit at 3p, 3p+1 and 3p+2.
    for (uint16_t c : codes) b.Samples16()[i++] = c, b.Samples16()[i++] = c, b.Samples16()[i++] = c;
    return b;
}

TEST(HdrToneMapper, MapsPqLightLevelsToSdr) {
    // The five pixels are black, 18% of 203 nits (36.54 nits), 203 nits, 1000 nits and the
    // 10000-nit maximum. Their red samples are s[0], s[3], s[6], s[9] and s[12].
    PixelBuffer b = Grey({0, PqCode(203 * 0.18), PqCode(203), PqCode(1000), PqCode(10000)});
    ASSERT_TRUE(HdrToneMapper::Apply(b, HdrToneMapper::Transfer::PQ, true));
    const uint16_t* s = b.Samples16();
    EXPECT_EQ(s[0], 0);
    EXPECT_NEAR(s[3] / 65535.0, 0.46, 0.02) << "18% grey keeps its sRGB value";
    EXPECT_GT(s[6] / 65535.0, 0.93) << "reference white is near white";
    EXPECT_LT(s[6], s[9]);
    EXPECT_EQ(s[9], 65535) << "the peak reaches white";
    EXPECT_EQ(s[12], 65535);
    // s[8] is the blue sample of the 203-nit pixel, compared with its red.
    EXPECT_NEAR(s[6 + 2], s[6], 2) << "grey stays grey through the primaries conversion";
}

TEST(HdrToneMapper, MapsHlgReferenceWhiteAndKeepsHues) {
    PixelBuffer b = Grey({0, 48000});  // HLG 0.75 is reference white
    // Only the red sample of pixel 0 is raised, while its G and B stay at the 0 from Grey, so the
    // mapped G and B must remain 0.
    b.Samples16()[0] = 40000;          // first pixel: BT.2020 red
    ASSERT_TRUE(HdrToneMapper::Apply(b, HdrToneMapper::Transfer::HLG, true));
    const uint16_t* s = b.Samples16();
    EXPECT_GT(s[0], 30000);
    EXPECT_EQ(s[1], 0);
    EXPECT_EQ(s[2], 0);
    EXPECT_GT(s[3] / 65535.0, 0.9);

    PixelBuffer eightBit = Grey({1});
    eightBit.depth = 8;
    // Apply refuses anything but 16-bit samples, even though the buffer keeps its three channels.
    EXPECT_FALSE(HdrToneMapper::Apply(eightBit, HdrToneMapper::Transfer::PQ, true));
}

}  // namespace
}  // namespace quill
