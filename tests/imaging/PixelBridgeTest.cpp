// PixelBuffer <-> ImageMagick image, the path every own codec's pixels take.
#include <gtest/gtest.h>

#include "MagickSession.h"
#include "PixelBridge.h"

using namespace quill;

namespace {

PixelBuffer Pattern(uint32_t channels, uint32_t depth) {
    PixelBuffer b;
    // Significant bits equal the depth, so every sample uses its full range and the comparison
    // after the round trip covers all bits.
    b.width = 5, b.height = 3, b.channels = channels, b.depth = depth, b.significantBits = depth;
    b.data.resize(b.ByteSize());
    const size_t samples = size_t(b.width) * b.height * channels;
    for (size_t i = 0; i < samples; ++i) {
        // Multiplying by 4099 keeps neighbouring samples apart once truncated: sample 0 is 17 and
        // sample 1 is 4116, which is 20 as a byte.
        uint32_t v = uint32_t(i * 4099 + 17);
        // 16-bit samples go through the Samples16 view of the same data bytes, so the raw byte
        // comparison below also catches byte-order changes.
        if (depth == 16)
            b.Samples16()[i] = uint16_t(v);
        else
            b.data[i] = uint8_t(v);
    }
    b.icc = {'i', 'c', 'c', 1, 2, 3};
    // The EXIF bytes open with a TIFF header, which the check below expects to come back
    // unchanged.
    b.exif = {'I', 'I', '*', 0, 8, 0, 0, 0, 0, 0};
    b.xmp = {'<', 'x', '/', '>'};
    return b;
}

}  // namespace

TEST(PixelBridge, EveryLayoutSurvivesTheRoundTripWithProfiles) {
    MagickSession::EnsureStarted();
    for (uint32_t depth : {8u, 16u}) {
        for (uint32_t channels : {1u, 2u, 3u, 4u}) {
            PixelBuffer in = Pattern(channels, depth), out;
            std::string error;
            Image* image = PixelBridge::ToMagick(in, error);
            ASSERT_NE(image, nullptr) << error;
            ASSERT_TRUE(PixelBridge::FromMagick(image, out, error)) << error;
            // The image is freed before the checks; the out buffer holds its own copy of
            // everything compared.
            DestroyImage(image);
            SCOPED_TRACE(std::to_string(channels) + " channels, " + std::to_string(depth) + " bits");
            EXPECT_EQ(out.channels, channels);
            EXPECT_EQ(out.depth, depth);
            EXPECT_TRUE(out.data == in.data);
            EXPECT_EQ(out.icc, in.icc);
            EXPECT_EQ(out.exif, in.exif) << "EXIF keeps its TIFF header start";
            EXPECT_EQ(out.xmp, in.xmp);
        }
    }
}

TEST(PixelBridge, RefusesBuffersThatDoNotHoldTheirPixels) {
    MagickSession::EnsureStarted();
    PixelBuffer b = Pattern(3, 8);
    // One byte short: 5 x 3 x 3 is 45 bytes, so only 44 remain.
    b.data.resize(b.data.size() - 1);
    std::string error;
    EXPECT_EQ(PixelBridge::ToMagick(b, error), nullptr);
    EXPECT_NE(error.find("expected"), std::string::npos) << error;
    // Five channels lie outside the one to four layouts the round trip covers, so conversion must
    // refuse.
    b = Pattern(5, 8);
    EXPECT_EQ(PixelBridge::ToMagick(b, error), nullptr);
}
