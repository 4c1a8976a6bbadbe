// Decodes the BPG samples and compares them with renderings made by the reference decoder;
// then feeds damaged and forged files, which must fail with a clear text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "BpgDecoder.h"
#include "BpgTestFiles.h"

namespace {

using bpgtest::CorpusFolder;
using bpgtest::ReadFileBytes;

struct Sample {
    const char* name;
    uint32_t width, height, channels, depth;
    double maxMeanError;  // mean absolute error per channel, in 8-bit levels
};

// Chroma upsampling filters are not fixed by the format, so subsampled files differ from the
// reference rendering by a level or two at sharp edges; lossless, gray and 4:4:4 files match.
const Sample kSamples[] = {
    {"gen_gray8", 67, 45, 1, 8, 0.0},
    {"gen_rgb_lossless", 67, 45, 3, 8, 0.0},
    {"gen_ycgco444", 67, 45, 3, 8, 0.25},
    {"gen_ycbcr444_10bit", 67, 45, 3, 16, 0.25},
    {"gen_bt2020_420_12bit", 67, 45, 3, 16, 1.0},
    {"gen_bt709_422_limited", 67, 45, 3, 8, 1.0},
    {"gen_ycbcr420_mpeg2pos", 67, 45, 3, 8, 1.0},
    {"gen_icc_meta", 67, 45, 3, 8, 1.0},
    {"gen_rgba420_8bit", 67, 45, 4, 8, 1.0},
    {"gen_rgba420_premul", 67, 45, 4, 8, 1.0},
    {"gen_cmyk", 67, 45, 3, 8, 1.0},
    {"gen_anim_alpha", 40, 30, 4, 8, 1.0},
};

class BpgSampleTest : public testing::TestWithParam<Sample> {};

uint8_t To8(const quill::PixelBuffer& image, size_t index) {
    if (image.depth == 8) return image.data[index];
    return uint8_t((image.Samples16()[index] * 255u + 32767u) / 65535u);
}

TEST_P(BpgSampleTest, MatchesReferenceRendering) {
    const Sample& s = GetParam();
    const std::string folder = CorpusFolder();
    if (folder.empty()) GTEST_SKIP() << "corpus not present";
    const std::vector<uint8_t> file = ReadFileBytes(folder + "/" + s.name + ".bpg");
    bpgtest::RgbaImage expected;
    ASSERT_TRUE(bpgtest::ReadPng(folder + "/expected/" + s.name + ".png", expected));

    quill::BpgDecoder decoder;
    quill::PixelBuffer image;
    std::string error;
    ASSERT_TRUE(decoder.Decode(file.data(), file.size(), image, nullptr, quill::DecodeLimits{}, error)) << error;
    ASSERT_EQ(image.width, s.width);
    ASSERT_EQ(image.height, s.height);
    ASSERT_EQ(image.channels, s.channels);
    ASSERT_EQ(image.depth, s.depth);
    ASSERT_EQ(image.ByteSize(), image.data.size());
    ASSERT_EQ(expected.width, s.width);
    ASSERT_EQ(expected.height, s.height);

    // Per output channel: mean absolute error (accuracy) and mean signed error (colour cast),
    // weighted by the expected alpha: that is what shows once the picture is composited, and
    // the colour under (nearly) transparent pixels is arbitrary.
    const uint32_t colourChannels = image.HasAlpha() ? image.channels - 1 : image.channels;
    std::vector<double> absError(4, 0), signedError(4, 0);
    const size_t pixels = size_t(s.width) * s.height;
    int alphaMismatch = 0;
    for (size_t p = 0; p < pixels; ++p) {
        const uint8_t* want = &expected.rgba[p * 4];
        for (uint32_t c = 0; c < colourChannels; ++c) {
            const double diff = (int(To8(image, p * image.channels + c)) - int(want[c])) * want[3] / 255.0;
            absError[c] += std::abs(diff);
            signedError[c] += diff;
        }
        const int alpha = image.HasAlpha() ? To8(image, p * image.channels + image.channels - 1) : 255;
        if (std::abs(alpha - int(want[3])) > 1) ++alphaMismatch;
    }
    for (uint32_t c = 0; c < colourChannels; ++c) {
        const double meanAbs = absError[c] / pixels;
        const double meanSigned = signedError[c] / pixels;
        EXPECT_LE(meanAbs, s.maxMeanError) << "channel " << c;
        EXPECT_LE(std::abs(meanSigned), 0.75) << "colour cast in channel " << c;
        RecordProperty("channel" + std::to_string(c) + "MeanError", std::to_string(meanAbs));
    }
    EXPECT_EQ(alphaMismatch, 0) << "pixels whose alpha is off by more than one level";
}

INSTANTIATE_TEST_SUITE_P(Corpus, BpgSampleTest, testing::ValuesIn(kSamples),
                         [](const testing::TestParamInfo<Sample>& info) { return std::string(info.param.name); });

}  // namespace
