// Decodes the BPG samples and compares them with renderings made by the reference decoder;
// then feeds damaged and forged files, which must fail with a clear text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "BpgDecoder.h"
#include "BpgTestFiles.h"
#include "SampleFolders.h"

namespace {

using bpgtest::CorpusFolder;
using bpgtest::ReadFileBytes;

// One corpus file with the shape the decoder must report: depth is the storage depth of a sample
// (8 or 16), bits the significant bits inside it, and maxMeanError the bound checked per colour
// channel after alpha weighting.
struct Sample {
    const char* name;
    uint32_t width, height, channels, depth, bits;
    double maxMeanError;  // mean absolute error per channel, in 8-bit levels
};

// Chroma upsampling filters are not fixed by the format, so subsampled files differ from the
// reference rendering by a level or two at sharp edges; lossless, gray and 4:4:4 files match.
const Sample kSamples[] = {
    {"gen_gray8", 67, 45, 1, 8, 8, 0.0},
    {"gen_rgb_lossless", 67, 45, 3, 8, 8, 0.0},
    {"gen_ycgco444", 67, 45, 3, 8, 8, 0.25},
    {"gen_ycbcr444_10bit", 67, 45, 3, 16, 10, 0.25},
    {"gen_bt2020_420_12bit", 67, 45, 3, 16, 12, 1.0},
    {"gen_bt709_422_limited", 67, 45, 3, 8, 8, 1.0},
    {"gen_ycbcr420_mpeg2pos", 67, 45, 3, 8, 8, 1.0},
    {"gen_icc_meta", 67, 45, 3, 8, 8, 1.0},
    {"gen_rgba420_8bit", 67, 45, 4, 8, 8, 1.0},
    {"gen_rgba420_premul", 67, 45, 4, 8, 8, 1.0},
    {"gen_cmyk", 67, 45, 3, 8, 8, 1.0},
    {"gen_anim_alpha", 40, 30, 4, 8, 8, 1.0},
};

class BpgSampleTest : public testing::TestWithParam<Sample> { };

// Brings one sample to 8 bits, where index counts samples, not bytes: 8-bit data is taken as is,
// and 16-bit values are scaled with rounding to nearest, e.g. 65535 gives (65535*255+32767)/65535
// = 255 and 32768 gives 128.
uint8_t To8(const quill::PixelBuffer& image, size_t index) {
    if (image.depth == 8) return image.data[index];
    return uint8_t((image.Samples16()[index] * 255u + 32767u) / 65535u);
}

TEST_P(BpgSampleTest, MatchesReferenceRendering) {
    const Sample& s = GetParam();
    const std::string folder = CorpusFolder();
    NORVALE_SKIP_WITHOUT_CORPUS();
    const std::vector<uint8_t> file = ReadFileBytes(folder + "/" + s.name + ".bpg");
    bpgtest::RgbaImage expected;
    // The expected rendering is always 8-bit RGBA, whatever the channel count of the sample.
    ASSERT_TRUE(bpgtest::ReadPng(folder + "/expected/" + s.name + ".png", expected));

    quill::BpgDecoder decoder;
    quill::PixelBuffer image;
    std::string error;
    // Default limits and no progress sink; the error text is printed only when decoding fails.
    ASSERT_TRUE(decoder.Decode(file.data(), file.size(), image, nullptr, quill::DecodeLimits{}, error)) << error;
    ASSERT_EQ(image.width, s.width);
    ASSERT_EQ(image.height, s.height);
    ASSERT_EQ(image.channels, s.channels);
    ASSERT_EQ(image.depth, s.depth);
    EXPECT_EQ(image.significantBits, s.bits);
    // The loops below index data directly by pixel and channel, so the buffer must be exactly as
    // large as the header fields say.
    ASSERT_EQ(image.ByteSize(), image.data.size());
    ASSERT_EQ(expected.width, s.width);
    ASSERT_EQ(expected.height, s.height);

    // Per output channel: mean absolute error (accuracy) and mean signed error (colour cast),
    // weighted by the expected alpha: that is what shows once the picture is composited, and
    // the colour under (nearly) transparent pixels is arbitrary.
    const uint32_t colourChannels = image.HasAlpha() ? image.channels - 1 : image.channels;
    // Four slots cover every channel count the table uses; only the first colourChannels are
    // filled.
    std::vector<double> absError(4, 0), signedError(4, 0);
    const size_t pixels = size_t(s.width) * s.height;
    int alphaMismatch = 0;
    for (size_t p = 0; p < pixels; ++p) {
        const uint8_t* want = &expected.rgba[p * 4];
        for (uint32_t c = 0; c < colourChannels; ++c) {
            // The difference is scaled by the expected alpha, so a fully transparent pixel adds
            // nothing; e.g. decoded 200, expected 190 and alpha 128 give 10*128/255 ≈ 5.02.
            const double diff = (int(To8(image, p * image.channels + c)) - int(want[c])) * want[3] / 255.0;
            absError[c] += std::abs(diff);
            signedError[c] += diff;
        }
        // Without an alpha channel the decoded picture counts as opaque, so the expected PNG must
        // then have alpha 254 or 255 everywhere.
        const int alpha = image.HasAlpha() ? To8(image, p * image.channels + image.channels - 1) : 255;
        if (std::abs(alpha - int(want[3])) > 1) ++alphaMismatch;
    }
    for (uint32_t c = 0; c < colourChannels; ++c) {
        // The sums are divided by all pixels, transparent ones included, not by the summed alpha.
        const double meanAbs = absError[c] / pixels;
        const double meanSigned = signedError[c] / pixels;
        EXPECT_LE(meanAbs, s.maxMeanError) << "channel " << c;
        // The colour-cast bound is the same for every sample, while the accuracy bound comes from
        // the table.
        EXPECT_LE(std::abs(meanSigned), 0.75) << "colour cast in channel " << c;
        // Stores the measured error in the test report, so the margins can be followed even when
        // nothing fails.
        RecordProperty("channel" + std::to_string(c) + "MeanError", std::to_string(meanAbs));
    }
    EXPECT_EQ(alphaMismatch, 0) << "pixels whose alpha is off by more than one level";
}

// Each instance is named after its sample, so those names must keep to letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Corpus, BpgSampleTest, testing::ValuesIn(kSamples),
                         [](const testing::TestParamInfo<Sample>& info) { return std::string(info.param.name); });

// Reads a corpus sample by name; a missing file yields an empty vector and a recorded test
// failure.
std::vector<uint8_t> Sample(const std::string& name) { return ReadFileBytes(CorpusFolder() + "/" + name + ".bpg"); }

// A fresh decoder on each call, so no state carries over between cases; the defaults mean no
// progress reports and the default limits.
bool DecodeBytes(const std::vector<uint8_t>& bytes, quill::PixelBuffer& image, std::string& error,
                 quill::CodecProgress* progress = nullptr, const quill::DecodeLimits& limits = {}) {
    quill::BpgDecoder decoder;
    return decoder.Decode(bytes.data(), bytes.size(), image, progress, limits, error);
}

TEST(BpgDecoder, KeepsMetadataAndAlpha) {
    NORVALE_SKIP_WITHOUT_CORPUS();
    quill::PixelBuffer image;
    std::string error;
    // One PixelBuffer is reused for all three decodes, so the later size checks only pass if each
    // decode replaces the earlier metadata.
    ASSERT_TRUE(DecodeBytes(Sample("BPG"), image, error)) << error;
    EXPECT_EQ(image.width, 16u);
    ASSERT_GE(image.exif.size(), 8u);
    // The Exif data must begin with a TIFF byte-order mark, either little-endian or big-endian.
    EXPECT_TRUE(std::memcmp(image.exif.data(), "II*\0", 4) == 0 || std::memcmp(image.exif.data(), "MM\0*", 4) == 0);
    EXPECT_EQ(image.icc.size(), 560u);

    ASSERT_TRUE(DecodeBytes(Sample("gen_icc_meta"), image, error)) << error;
    EXPECT_EQ(image.icc.size(), 2576u);

    // An animation with alpha and no reference rendering: its first frame has both fully
    // transparent and fully opaque pixels.
    ASSERT_TRUE(DecodeBytes(Sample("clock"), image, error)) << error;
    ASSERT_EQ(image.width, 150u);
    ASSERT_EQ(image.channels, 4u);
    int transparent = 0, opaque = 0;
    // Steps through every fourth byte from index 3, which is each pixel's alpha when samples are
    // 8-bit.
    for (size_t i = 3; i < image.data.size(); i += 4) {
        transparent += image.data[i] == 0;
        opaque += image.data[i] == 255;
    }
    EXPECT_GT(transparent, 0);
    EXPECT_GT(opaque, 0);
}

TEST(BpgDecoder, ProbeReadsOnlyTheHeader) {
    NORVALE_SKIP_WITHOUT_CORPUS();
    const std::vector<uint8_t> file = Sample("gen_rgba420_8bit");
    ASSERT_GE(file.size(), 12u);
    quill::BpgDecoder decoder;
    quill::ProbeResult probe;
    std::string error;
    // Only 12 bytes are handed in, so a probe that needed picture data would fail; 3 bytes are
    // fewer than a header and must fail.
    ASSERT_TRUE(decoder.Probe(file.data(), 12, probe, error)) << error;  // header bytes, no picture
    EXPECT_EQ(probe.width, 67u);
    EXPECT_EQ(probe.height, 45u);
    EXPECT_FALSE(decoder.Probe(file.data(), 3, probe, error));
}

// One way of damaging a sample: apply edits the file bytes in place, and expectedError must appear
// somewhere in the decoder's error text.
struct Damage {
    const char* name;
    const char* file;
    std::function<void(std::vector<uint8_t>&)> apply;
    const char* expectedError;
};

// Keeps the front of the file, rounding down: a 1000-byte file cut at 0.3 keeps 300 bytes.
void CutAt(std::vector<uint8_t>& f, double fraction) { f.resize(size_t(f.size() * fraction)); }

void Scramble(std::vector<uint8_t>& f, double fraction) {
    const size_t at = size_t(f.size() * fraction);
    // Changes up to 8 bytes from the given fraction of the length, stopping at the end of the
    // file; XOR with a nonzero mask alters every byte it touches.
    for (size_t i = at; i < at + 8 && i < f.size(); ++i) f[i] ^= 0x5A;
}

// The fractions and fixed sizes pick places inside these particular corpus files, so each expected
// text holds only for the file named beside it.
const Damage kDamages[] = {
    {"CutInHeader", "gen_rgba420_8bit", [](auto& f) { f.resize(7); }, "truncated in picture height"},
    {"CutInHevcHeader", "gen_rgba420_8bit", [](auto& f) { f.resize(11); }, "HEVC header at byte 0: file truncated"},
    {"CutInAlphaPicture", "gen_rgba420_8bit", [](auto& f) { CutAt(f, 0.3); }, "no colour picture"},
    {"ScrambledAlphaData", "gen_rgba420_8bit", [](auto& f) { Scramble(f, 0.3); }, "alpha plane: truncated or corrupt"},
    {"CutInColourPicture", "gen_rgba420_8bit", [](auto& f) { CutAt(f, 0.8); }, "colour picture: truncated or corrupt"},
    {"LastByteMissing", "gen_rgb_lossless", [](auto& f) { f.pop_back(); }, "truncated or corrupt"},
    // Cuts the HEVC decoder itself lets pass: a slice left with its first bytes only, and one
    // cut where the remaining data still ends cleanly.
    {"SliceCutAfterTwoBytes", "gen_gray8", [](auto& f) { f.resize(27); }, "last slice ends before its picture"},
    {"SliceCutMidway", "clock", [](auto& f) { f.resize(2223); }, "last slice ends before its picture"},
    {"CutInExtensions", "gen_icc_meta", [](auto& f) { CutAt(f, 0.5); }, "file truncated: extension data"},
    {"ScrambledBlackPlane", "gen_cmyk", [](auto& f) { Scramble(f, 0.3); }, "black plane: truncated or corrupt"},
    {"ScrambledColourData", "gen_gray8", [](auto& f) { Scramble(f, 0.5); }, "truncated or corrupt"},
    {"ScrambledLosslessData", "gen_rgb_lossless", [](auto& f) { Scramble(f, 0.7); }, "truncated or corrupt"},
    {"ForbiddenNalBit", "gen_gray8", [](auto& f) { f[13] |= 0x80; }, "forbidden bit"},
    {"HugeHevcHeaderLength", "gen_gray8", [](auto& f) { f[9] = 0x8F, f[10] = 0x7F; }, "length 2047 exceeds it"},
    {"NoPictureAfterHeaders", "gen_gray8", [](auto& f) { f.resize(22); }, "no colour picture"},
};

class BpgDamageTest : public testing::TestWithParam<Damage> { };

// No reference rendering is needed here, only the sample file itself.
TEST_P(BpgDamageTest, FailsWithClearText) {
    const Damage& d = GetParam();
    NORVALE_SKIP_WITHOUT_CORPUS();
    std::vector<uint8_t> file = Sample(d.file);
    ASSERT_FALSE(file.empty());
    d.apply(file);
    quill::PixelBuffer image;
    std::string error;
    EXPECT_FALSE(DecodeBytes(file, image, error));
    EXPECT_NE(error.find(d.expectedError), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Damaged, BpgDamageTest, testing::ValuesIn(kDamages),
                         [](const testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// Puts a forged size into a real gray file: the picture data stays that of a small picture.
std::vector<uint8_t> WithSize(const std::vector<uint8_t>& gray, uint32_t width, uint32_t height) {
    // Keeps the first six bytes, the signature and the two format bytes, then appends the new
    // width and height.
    std::vector<uint8_t> out(gray.begin(), gray.begin() + 6);
    for (uint32_t v : {width, height}) {
        std::vector<uint8_t> digits;
        do {
            // Each number is written in 7-bit groups, most significant first, with the top bit set
            // on every group but the last; e.g. 1<<20 becomes C0 80 00.
            digits.insert(digits.begin(), uint8_t((v & 0x7F) | (digits.empty() ? 0 : 0x80)));
            v >>= 7;
        } while (v);
        out.insert(out.end(), digits.begin(), digits.end());
    }
    out.insert(out.end(), gray.begin() + 8, gray.end());  // the gray sample has 1-byte sizes
    return out;
}

TEST(BpgDecoder, ForgedSizeIsRefusedBeforeAllocating) {
    NORVALE_SKIP_WITHOUT_CORPUS();
    const std::vector<uint8_t> gray = Sample("gen_gray8");
    ASSERT_FALSE(gray.empty());
    quill::PixelBuffer image;
    std::string error;

    // 2^20 by 2^20 is about 1.1e12 pixels, refused by the total-size check, and the message spells
    // out the size.
    EXPECT_FALSE(DecodeBytes(WithSize(gray, 1u << 20, 1u << 20), image, error));
    EXPECT_NE(error.find("1048576x1048576 exceeds the limit"), std::string::npos) << error;

    // 2^30 by 1 has few pixels but a side that is too long, so a different check must fire.
    EXPECT_FALSE(DecodeBytes(WithSize(gray, 1u << 30, 1), image, error));
    EXPECT_NE(error.find("side limit"), std::string::npos) << error;

    quill::DecodeLimits tight;
    // 64 MiB is 67,108,864 bytes, while 20000x20000 gray needs at least 400,000,000 bytes at one
    // byte per sample, so the estimate exceeds the limit.
    tight.maxBytes = 64u << 20;
    EXPECT_FALSE(DecodeBytes(WithSize(gray, 20000, 20000), image, error, nullptr, tight));
    EXPECT_NE(error.find("needs about"), std::string::npos) << error;
    // After the refusal nothing is left allocated for the picture.
    EXPECT_TRUE(image.data.empty());

    // Within the limits the decoder runs, and the small picture data cannot fill the claimed size.
    EXPECT_FALSE(DecodeBytes(WithSize(gray, 3000, 2000), image, error));
    EXPECT_NE(error.find("truncated or corrupt"), std::string::npos) << error;
}

// A progress sink that records every call; allowedCalls n makes the n-th call return false, and -1
// never cancels.
class RecordingProgress : public quill::CodecProgress {
public:
    explicit RecordingProgress(int allowedCalls = -1)
        : allowed_(allowedCalls) { }
    bool Report(const char* tag, int64_t done, int64_t total) override {
        tags.emplace_back(tag);
        done_.push_back(done);
        lastTotal = total;
        // The count already includes this call, so with allowed set to 1 the very first call
        // returns false.
        return allowed_ < 0 || int(done_.size()) < allowed_;
    }
    std::vector<std::string> tags;
    std::vector<int64_t> done_;
    int64_t lastTotal = 0;

private:
    int allowed_;
};

TEST(BpgDecoder, ReportsProgressAndHonoursCancellation) {
    NORVALE_SKIP_WITHOUT_CORPUS();
    const std::vector<uint8_t> file = Sample("gen_rgba420_8bit");
    quill::PixelBuffer image;
    std::string error;

    RecordingProgress all;
    ASSERT_TRUE(DecodeBytes(file, image, error, &all)) << error;
    ASSERT_FALSE(all.done_.empty());
    for (const std::string& tag : all.tags) EXPECT_EQ(tag, "Load/Image");
    EXPECT_TRUE(std::is_sorted(all.done_.begin(), all.done_.end()));
    EXPECT_EQ(all.done_.front(), 0);
    // Reports must start at 0 and end at the total given in the last call.
    EXPECT_EQ(all.done_.back(), all.lastTotal);

    // Cancelling at every point of the run stops the decoder with the same text.
    for (int calls = 1; calls < int(all.done_.size()); ++calls) {
        RecordingProgress cancelling(calls);
        EXPECT_FALSE(DecodeBytes(file, image, error, &cancelling)) << "cancel at call " << calls;
        EXPECT_EQ(error, "cancelled");
        // The decoder must stop reporting as soon as one report returns false.
        EXPECT_EQ(int(cancelling.done_.size()), calls);
    }
}

}  // namespace
