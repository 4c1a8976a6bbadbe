// Round trips through our FLIF writer and reader, and the writer's handling of progress.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "FlifDecoder.h"
#include "FlifEncoder.h"

using quill::PixelBuffer;

namespace {

// A picture with smooth gradients, sharp edges and noise, so that every coding path is used.
PixelBuffer MakeImage(uint32_t w, uint32_t h, uint32_t channels, uint32_t depth, uint32_t seed) {
    PixelBuffer b;
    b.width = w;
    b.height = h;
    b.channels = channels;
    b.depth = depth;
    b.significantBits = depth;
    // The buffer is sized from ByteSize first; 16-bit samples are then written through the
    // Samples16 view.
    b.data.resize(b.ByteSize());
    std::mt19937 rng(seed);
    const int max = depth == 8 ? 255 : 65535;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (uint32_t c = 0; c < channels; ++c) {
                // A diagonal gradient whose denominator exceeds the largest numerator, so v stays
                // within 0 to max. For w=67, h=45 at x=66, y=44, c=2: 694 × 255 / 754 gives 234.
                int v = int((x * 7 + y * 3 + c * 50) * max / (7 * w + 3 * h + 150));
                // Inverts values in alternating bands, making sharp edges.
                if ((x / 9 + y / 5 + c) % 3 == 0) v = max - v;
                // Adds noise from -4 to +4, which the clamp below keeps in range.
                v += int(rng() % 9) - 4;
                // The alpha plane (channel 3 of RGBA, channel 1 of grey with alpha) is 0 on
                // diagonal lines where (x + y) % 11 == 0. Elsewhere it is max in the left half and
                // max / 3 in the right half.
                if (c == 3 || (channels == 2 && c == 1)) v = (x + y) % 11 == 0 ? 0 : (x < w / 2 ? max : max / 3);
                v = std::clamp(v, 0, max);
                const size_t i = (size_t(y) * w + x) * channels + c;
                if (depth == 8)
                    b.data[i] = uint8_t(v);
                else
                    b.Samples16()[i] = uint16_t(v);
            }
    return b;
}

struct Layout {
    const char* name;
    uint32_t channels;
    uint32_t depth;
    uint32_t width, height;
    int quality;
};

class FlifRoundTrip : public testing::TestWithParam<Layout> { };

TEST_P(FlifRoundTrip, IsPixelIdentical) {
    const Layout& l = GetParam();
    // The seed depends on the layout: each layout gets its own image, and the same one on every
    // run.
    const PixelBuffer in = MakeImage(l.width, l.height, l.channels, l.depth, l.channels * 100 + l.depth);
    std::string file, error;
    ASSERT_TRUE(quill::FlifEncoder().Encode(in, {l.quality, 0}, file, nullptr, error)) << error;
    PixelBuffer out;
    ASSERT_TRUE(quill::FlifDecoder().Decode(reinterpret_cast<const uint8_t*>(file.data()), file.size(), out, nullptr, {}, error))
        << error;
    EXPECT_EQ(out.depth, l.depth);
    ASSERT_EQ(out.width, in.width);
    ASSERT_EQ(out.height, in.height);
    if (l.channels == 2) {
        // Grey with alpha is stored as RGBA.
        ASSERT_EQ(out.channels, 4u);
        for (size_t i = 0; i < size_t(in.width) * in.height; ++i)
            for (uint32_t c = 0; c < 4; ++c) ASSERT_EQ(out.data[i * 4 + c], in.data[i * 2 + (c < 3 ? 0 : 1)]) << "pixel " << i;
    } else {
        ASSERT_EQ(out.channels, in.channels);
        // Every other layout, including LowEffort at quality 10, must come back byte for byte.
        EXPECT_TRUE(out.data == in.data);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, FlifRoundTrip,
                         testing::Values(Layout{"Rgb8", 3, 8, 67, 45, 100}, Layout{"Rgba8", 4, 8, 64, 33, 100},
                                         Layout{"Grey8", 1, 8, 50, 61, 100}, Layout{"GreyAlpha8", 2, 8, 31, 17, 100},
                                         Layout{"Rgb16", 3, 16, 40, 30, 100}, Layout{"Grey16", 1, 16, 33, 20, 100},
                                         Layout{"Rgba16", 4, 16, 20, 21, 100}, Layout{"OnePixel", 3, 8, 1, 1, 100},
                                         Layout{"OneColumn", 4, 8, 1, 40, 100}, Layout{"LowEffort", 3, 8, 50, 20, 10}),
                         [](const testing::TestParamInfo<Layout>& i) { return std::string(i.param.name); });

TEST(FlifEncoder, CompactsSixteenBitDataOfFewValues) {
    // 8-bit content widened to 16 bits: only 256 of 65536 values occur in each plane.
    const PixelBuffer narrow = MakeImage(48, 40, 3, 8, 5);
    PixelBuffer wide = narrow;
    wide.depth = wide.significantBits = 16;
    wide.data.resize(wide.ByteSize());
    // Multiplying by 257 maps 0 to 0 and 255 to 65535, so each plane keeps 256 distinct values.
    for (size_t i = 0; i < narrow.data.size(); ++i) wide.Samples16()[i] = uint16_t(narrow.data[i] * 257);
    std::string narrowFile, wideFile, error;
    ASSERT_TRUE(quill::FlifEncoder().Encode(narrow, {}, narrowFile, nullptr, error)) << error;
    ASSERT_TRUE(quill::FlifEncoder().Encode(wide, {}, wideFile, nullptr, error)) << error;
    // The 16-bit file may be at most 1200 bytes larger than the 8-bit one.
    EXPECT_LT(wideFile.size(), narrowFile.size() + 1200);  // the value tables, not twice the pixel data
    PixelBuffer out;
    ASSERT_TRUE(
        quill::FlifDecoder().Decode(reinterpret_cast<const uint8_t*>(wideFile.data()), wideFile.size(), out, nullptr, {}, error));
    EXPECT_TRUE(out.data == wide.data);
}

TEST(FlifEncoder, KeepsMetadata) {
    PixelBuffer in = MakeImage(8, 8, 3, 8, 1);
    in.icc.assign(300, 7);
    in.exif = {'I', 'I', '*', 0, 8, 0, 0, 0};
    in.xmp = {'<', 'x', '/', '>'};
    std::string file, error;
    ASSERT_TRUE(quill::FlifEncoder().Encode(in, {}, file, nullptr, error)) << error;
    PixelBuffer out;
    ASSERT_TRUE(quill::FlifDecoder().Decode(reinterpret_cast<const uint8_t*>(file.data()), file.size(), out, nullptr, {}, error));
    EXPECT_EQ(out.icc, in.icc);
    EXPECT_EQ(out.exif, in.exif);
    EXPECT_EQ(out.xmp, in.xmp);
}

TEST(FlifEncoder, RejectsBadBuffers) {
    PixelBuffer in = MakeImage(4, 4, 3, 8, 1);
    // One byte short of ByteSize, which must be refused with an error mentioning bytes.
    in.data.pop_back();
    std::string file, error;
    EXPECT_FALSE(quill::FlifEncoder().Encode(in, {}, file, nullptr, error));
    EXPECT_NE(error.find("bytes"), std::string::npos) << error;
    in = MakeImage(4, 4, 3, 8, 1);
    // An unsupported depth is refused and the output string stays empty.
    in.depth = 12;
    EXPECT_FALSE(quill::FlifEncoder().Encode(in, {}, file, nullptr, error));
    EXPECT_TRUE(file.empty());
}

// Stops after a number of reports.
class StopAfter : public quill::CodecProgress {
public:
    explicit StopAfter(int n)
        : left_(n) { }
    bool Report(const char* tag, int64_t done, int64_t total) override {
        tags.insert(tag);
        EXPECT_LE(done, total);
        // Post-decrement: StopAfter(3) allows three reports and stops on the fourth.
        return left_-- > 0;
    }
    std::set<std::string> tags;

private:
    int left_;
};

TEST(FlifEncoder, ReportsProgressAndCancels) {
    const PixelBuffer in = MakeImage(30, 30, 3, 8, 1);
    std::string file, error;
    // Large enough never to stop; only the "Save/Image" tag may appear.
    StopAfter all(1 << 20);
    ASSERT_TRUE(quill::FlifEncoder().Encode(in, {}, file, &all, error));
    EXPECT_EQ(all.tags, std::set<std::string>{"Save/Image"});

    StopAfter early(3);
    std::string other;
    // Stopped on the fourth report: the error is "cancelled" and the output stays empty.
    EXPECT_FALSE(quill::FlifEncoder().Encode(in, {}, other, &early, error));
    EXPECT_EQ(error, "cancelled");
    EXPECT_TRUE(other.empty());

    // Decodes the complete file written above and stops on the third report.
    StopAfter reader(2);
    PixelBuffer out;
    EXPECT_FALSE(
        quill::FlifDecoder().Decode(reinterpret_cast<const uint8_t*>(file.data()), file.size(), out, &reader, {}, error));
    EXPECT_EQ(error, "cancelled");
    EXPECT_EQ(reader.tags, std::set<std::string>{"Load/Image"});
}

}  // namespace
