// The BPG file header: fields of every sample, and malformed headers that must be refused.
#include <gtest/gtest.h>

#include "BpgHeaderParser.h"
#include "BpgTestFiles.h"
#include "SampleFolders.h"

namespace {

using quill::bpg::BpgHeader;
using quill::bpg::BpgHeaderParser;
using quill::bpg::ColorSpace;
using quill::bpg::PixelFormat;

// Expected header fields of one corpus file; depth is the coded bit depth, iccSize the exact ICC
// byte count, and exif only whether any Exif data is present.
struct HeaderCase {
    const char* file;
    uint32_t width, height;
    PixelFormat format;
    uint32_t depth;
    ColorSpace space;
    bool alpha, premultiplied, cmyk, limited, animated;
    size_t iccSize;
    bool exif;
};

// The decoder test expects the same ICC sizes (2576 and 560) from the decoded pictures, so header
// parser and decoder must agree.
const HeaderCase kHeaders[] = {
    {"gen_gray8", 67, 45, PixelFormat::Gray, 8, ColorSpace::YCbCrBt601, false, false, false, false, false, 0, false},
    {"gen_rgb_lossless", 67, 45, PixelFormat::Yuv444, 8, ColorSpace::Rgb, false, false, false, false, false, 0, false},
    {"gen_ycgco444", 67, 45, PixelFormat::Yuv444, 8, ColorSpace::YCgCo, false, false, false, false, false, 0, false},
    {"gen_ycbcr444_10bit", 67, 45, PixelFormat::Yuv444, 10, ColorSpace::YCbCrBt601, false, false, false, false, false, 0, false},
    {"gen_bt2020_420_12bit", 67, 45, PixelFormat::Yuv420, 12, ColorSpace::YCbCrBt2020, false, false, false, false, false, 0,
     false},
    {"gen_bt709_422_limited", 67, 45, PixelFormat::Yuv422, 8, ColorSpace::YCbCrBt709, false, false, false, true, false, 0, false},
    {"gen_ycbcr420_mpeg2pos", 67, 45, PixelFormat::Yuv420Mpeg2, 8, ColorSpace::YCbCrBt601, false, false, false, false, false, 0,
     false},
    {"gen_icc_meta", 67, 45, PixelFormat::Yuv420, 8, ColorSpace::YCbCrBt601, false, false, false, false, false, 2576, false},
    {"gen_rgba420_8bit", 67, 45, PixelFormat::Yuv420, 8, ColorSpace::YCbCrBt601, true, false, false, false, false, 0, false},
    {"gen_rgba420_premul", 67, 45, PixelFormat::Yuv420, 8, ColorSpace::YCbCrBt601, true, true, false, false, false, 0, false},
    {"gen_cmyk", 67, 45, PixelFormat::Yuv420, 8, ColorSpace::YCbCrBt601, false, false, true, false, false, 0, false},
    {"gen_anim_alpha", 40, 30, PixelFormat::Yuv420, 8, ColorSpace::YCbCrBt601, true, false, false, false, true, 0, false},
    {"clock", 150, 150, PixelFormat::Yuv420, 8, ColorSpace::YCbCrBt601, true, false, false, false, true, 0, false},
    {"BPG", 16, 16, PixelFormat::Yuv422, 8, ColorSpace::YCbCrBt601, false, false, false, false, false, 560, true},
};

class BpgHeaderSampleTest : public testing::TestWithParam<HeaderCase> { };

TEST_P(BpgHeaderSampleTest, ReadsFields) {
    const HeaderCase& c = GetParam();
    const std::string folder = bpgtest::CorpusFolder();
    NORVALE_SKIP_WITHOUT_CORPUS();
    const std::vector<uint8_t> file = bpgtest::ReadFileBytes(folder + "/" + c.file + ".bpg");
    BpgHeader h;
    std::string error;
    // The whole file is parsed, and the error text is shown when parsing fails.
    ASSERT_TRUE(BpgHeaderParser::Parse(file.data(), file.size(), h, error)) << error;
    EXPECT_EQ(h.width, c.width);
    EXPECT_EQ(h.height, c.height);
    EXPECT_EQ(h.pixelFormat, c.format);
    EXPECT_EQ(h.bitDepth, c.depth);
    EXPECT_EQ(h.colorSpace, c.space);
    EXPECT_EQ(h.hasAlpha, c.alpha);
    EXPECT_EQ(h.premultiplied, c.premultiplied);
    EXPECT_EQ(h.isCmyk, c.cmyk);
    EXPECT_EQ(h.limitedRange, c.limited);
    EXPECT_EQ(h.animated, c.animated);
    EXPECT_EQ(h.icc.size(), c.iccSize);
    // Only the presence of Exif is compared, since the table holds no size for it.
    EXPECT_EQ(!h.exif.empty(), c.exif);
    // The picture data must end exactly at the end of each sample file.
    EXPECT_EQ(h.hevcOffset + h.hevcSize, file.size());
}

INSTANTIATE_TEST_SUITE_P(Corpus, BpgHeaderSampleTest, testing::ValuesIn(kHeaders),
                         [](const testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.file); });

// One malformed header given as literal bytes; parsing must fail and the error must contain
// expectedError.
struct BadHeader {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* expectedError;  // a part of the error text
};

// Magic, then the two format bytes, width, height, picture data length, [extensions], data.
const BadHeader kBadHeaders[] = {
    {"Empty", {}, "signature"},
    {"WrongMagic", {0x42, 0x50, 0x47, 0xFA, 0x00, 0x00, 0x01, 0x01, 0x00, 0xAA}, "signature"},
    {"NoFormatBytes", {0x42, 0x50, 0x47, 0xFB, 0x00}, "truncated"},
    {"PixelFormat6", {0x42, 0x50, 0x47, 0xFB, 0xC0, 0x00, 0x01, 0x01, 0x00, 0xAA}, "pixel format 6"},
    {"BitDepth15", {0x42, 0x50, 0x47, 0xFB, 0x27, 0x00, 0x01, 0x01, 0x00, 0xAA}, "bit depth 15"},
    {"ColorSpace5", {0x42, 0x50, 0x47, 0xFB, 0x20, 0x50, 0x01, 0x01, 0x00, 0xAA}, "colour space 5"},
    {"GrayWithColorSpace", {0x42, 0x50, 0x47, 0xFB, 0x00, 0x30, 0x01, 0x01, 0x00, 0xAA}, "gray picture"},
    {"ZeroWidth", {0x42, 0x50, 0x47, 0xFB, 0x00, 0x00, 0x00, 0x01, 0x00, 0xAA}, "empty picture size 0x1"},
    {"NonCanonicalNumber", {0x42, 0x50, 0x47, 0xFB, 0x00, 0x00, 0x80, 0x01, 0x01, 0x00, 0xAA}, "non-canonical"},
    {"NumberTooLarge", {0x42, 0x50, 0x47, 0xFB, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x01, 0x00}, "too large"},
    {"TruncatedInHeight", {0x42, 0x50, 0x47, 0xFB, 0x00, 0x00, 0x01, 0x81}, "truncated in picture height"},
    {"NoPictureData", {0x42, 0x50, 0x47, 0xFB, 0x00, 0x00, 0x01, 0x01, 0x00}, "truncated before the picture data"},
    {"PictureDataBeyondFile", {0x42, 0x50, 0x47, 0xFB, 0x00, 0x00, 0x01, 0x01, 0x10, 0xAA}, "16 bytes exceeds it"},
    {"ExtensionsBeyondFile", {0x42, 0x50, 0x47, 0xFB, 0x00, 0x08, 0x01, 0x01, 0x00, 0x10, 0xAA}, "16 bytes exceeds it"},
    {"ExtensionItemBeyondBlock",
     {0x42, 0x50, 0x47, 0xFB, 0x00, 0x08, 0x01, 0x01, 0x00, 0x03, 0x01, 0x05, 0x00, 0xAA, 0xAA, 0xAA, 0xAA},
     "extension 1 of 5 bytes"},
    {"AnimationWithoutControl", {0x42, 0x50, 0x47, 0xFB, 0x00, 0x01, 0x01, 0x01, 0x00, 0xAA}, "animation control"},
    {"AnimationZeroPeriod",
     {0x42, 0x50, 0x47, 0xFB, 0x00, 0x09, 0x01, 0x01, 0x00, 0x05, 0x05, 0x03, 0x00, 0x01, 0x00, 0xAA},
     "invalid animation control"},
};

class BpgBadHeaderTest : public testing::TestWithParam<BadHeader> { };

// Unlike the sample tests this needs no corpus, so it always runs.
TEST_P(BpgBadHeaderTest, FailsWithClearText) {
    const BadHeader& c = GetParam();
    BpgHeader h;
    std::string error;
    // The Empty case hands in a zero size, where data() of the empty vector may be null.
    EXPECT_FALSE(BpgHeaderParser::Parse(c.bytes.data(), c.bytes.size(), h, error));
    EXPECT_NE(error.find(c.expectedError), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Malformed, BpgBadHeaderTest, testing::ValuesIn(kBadHeaders),
                         [](const testing::TestParamInfo<BadHeader>& info) { return std::string(info.param.name); });

TEST(BpgHeaderParser, SkipsUnknownExtensionsAndKeepsKnownOnes) {
    // tag 9 (unknown, 2 bytes), tag 3 XMP "<x/>", then one byte of picture data.
    const std::vector<uint8_t> bytes = {0x42, 0x50, 0x47, 0xFB, 0x20, 0x08, 0x84, 0x1E, 0x05, 0x00, 0x0A,
                                        0x09, 0x02, 0xEE, 0xEE, 0x03, 0x04, '<',  'x',  '/',  '>',  0xAA};
    BpgHeader h;
    std::string error;
    ASSERT_TRUE(BpgHeaderParser::Parse(bytes.data(), bytes.size(), h, error)) << error;
    // 84 1E reads as (0x04<<7) + 0x1E = 512 + 30 = 542: the top bit of the first byte marks that
    // another group follows.
    EXPECT_EQ(h.width, 542u);  // two-byte number 84 1E
    EXPECT_EQ(h.height, 5u);
    // The unknown extension is stepped over by its length byte, and only the XMP payload is kept.
    EXPECT_EQ(std::string(h.xmp.begin(), h.xmp.end()), "<x/>");
    // The picture data is the single byte left after the extensions, at the last index.
    EXPECT_EQ(h.hevcOffset, bytes.size() - 1);
    EXPECT_EQ(h.hevcSize, 1u);
}

}  // namespace
