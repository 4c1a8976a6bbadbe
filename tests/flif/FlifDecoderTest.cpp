// Decoding the sample FLIF files against renderings of the reference decoder, and failing
// cleanly on damaged input.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "FlifDecoder.h"
#include "ReferenceImage.h"
#include "SampleFolders.h"

namespace fs = std::filesystem;
using quill::FlifDecoder;
using quill::PixelBuffer;

namespace {

// Sample files live here, and the renderings to compare with live in its "expected" subfolder.
const fs::path kSamples = norvale::test::CorpusDir() / "flif";

// One file to decode and the PNG its pixels must match; name is the file name inside kSamples.
struct Sample {
    std::string name;
    std::string expected;  // rendering of the (first) frame
};

// Lets gtest print a parameter by its file name.
void PrintTo(const Sample& s, std::ostream* os) { *os << s.name; }

// Collects each .flif file with a rendering in expected/, named either stem + ".png" or stem +
// ".frame0.png". The list is sorted by name so the tests come in a fixed order. A missing folder
// gives an empty list.
std::vector<Sample> SamplesWithRenderings() {
    std::vector<Sample> out;
    if (!fs::is_directory(kSamples)) return out;
    for (const auto& e : fs::directory_iterator(kSamples)) {
        if (e.path().extension() != ".flif") continue;
        const std::string stem = e.path().stem().string();
        // Both suffixes are checked, so a file that has both renderings appears twice.
        for (const char* suffix : {".png", ".frame0.png"}) {
            const fs::path png = kSamples / "expected" / (stem + suffix);
            if (fs::exists(png)) out.push_back({e.path().filename().string(), png.string()});
        }
    }
    std::sort(out.begin(), out.end(), [](const Sample& a, const Sample& b) { return a.name < b.name; });
    return out;
}

// Number of samples that differ; transparent pixels only compare their alpha.
size_t CountMismatches(const PixelBuffer& got, const PixelBuffer& want) {
    const size_t n = size_t(got.width) * got.height;
    const uint32_t ch = got.channels;
    // Reads sample i as a byte from 8-bit buffers and as a 16-bit value otherwise, so one loop
    // serves both depths.
    auto at = [](const PixelBuffer& b, size_t i) { return b.depth == 8 ? b.data[i] : b.Samples16()[i]; };
    size_t bad = 0;
    for (size_t i = 0; i < n; ++i) {
        // A reference pixel with alpha 0 is hidden: only its alpha is compared. For a wanted pixel
        // (9,9,9,0), a decoded (12,0,0,0) adds nothing, while (12,0,0,1) adds one.
        const bool hidden = ch == 4 && at(want, i * 4 + 3) == 0;
        for (uint32_t c = 0; c < ch; ++c) {
            if (hidden && c < 3) continue;
            // Both buffers are indexed with got's channel count, because the reference was
            // exported in got's layout.
            bad += at(got, i * ch + c) != at(want, i * ch + c);
        }
    }
    return bad;
}

class FlifSampleTest : public testing::TestWithParam<Sample> { };

TEST_P(FlifSampleTest, DecodesPixelExactly) {
    const Sample& s = GetParam();
    // ReadFileBytes already fails the test on an unreadable file; the assert stops this test
    // there.
    const std::string bytes = ReadFileBytes((kSamples / s.name).string());
    ASSERT_FALSE(bytes.empty());
    FlifDecoder decoder;
    PixelBuffer got;
    std::string error;
    // Decodes with no progress reporting and default limits; on failure the decoder's text is
    // printed.
    ASSERT_TRUE(decoder.Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), got, nullptr, {}, error)) << error;
    PixelBuffer want;
    // The rendering is exported with the decoded buffer's channel count and depth, so the two
    // compare sample by sample.
    ASSERT_TRUE(ReadReferenceImage(s.expected, got.channels, got.depth, want));
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    EXPECT_EQ(CountMismatches(got, want), 0u) << s.name << " " << got.width << "x" << got.height << "x" << got.channels;
}

INSTANTIATE_TEST_SUITE_P(Corpus, FlifSampleTest, testing::ValuesIn(SamplesWithRenderings()),
                         [](const testing::TestParamInfo<Sample>& i) {
                             // Drops the five characters of ".flif" and turns every
                             // non-alphanumeric character into '_', the only characters gtest
                             // allows in names; "a-b.flif" becomes "a_b".
                             std::string n = i.param.name.substr(0, i.param.name.size() - 5);
                             for (char& c : n)
                                 if (!isalnum(uint8_t(c))) c = '_';
                             return n;
                         });
// Keeps an empty list, when the corpus is absent, from counting as an error.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FlifSampleTest);

// The pixel comparisons above are made for each sample with a rendering: all but the two
// metadata samples have one, and none may go missing unnoticed.
TEST(FlifSamples, HaveReferenceRenderings) {
    NORVALE_SKIP_WITHOUT_CORPUS();
    const size_t samples = norvale::test::CorpusFiles("flif", {"flif"}).size();
    // With 10 .flif files, 8 must have renderings. Below three files, max keeps the subtraction
    // from underflowing.
    norvale::test::ExpectRanOver(SamplesWithRenderings().size(), kSamples / "expected", "FLIF samples with a rendering",
                                 std::max<size_t>(samples, 3) - 2);
}

}  // namespace

namespace {

std::string Sample(const char* name) { return ReadFileBytes((kSamples / name).string()); }

// Decodes with a fresh decoder and no progress, under the given limits (default ones unless
// passed).
bool DecodeBytes(const std::string& bytes, PixelBuffer& out, std::string& error, const quill::DecodeLimits& limits = {}) {
    return FlifDecoder().Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out, nullptr, limits, error);
}

// A still header: kind, depth, then width-1 and height-1 as big-endian base-128 numbers.
std::string Header(char kind, char depth, const std::string& dims) { return std::string("FLIF") + kind + depth + dims; }

// A malformed input, with a piece of the error text it must produce.
struct BadInput {
    const char* name;
    std::string bytes;
    const char* error;  // part of the expected error text
};

void PrintTo(const BadInput& b, std::ostream* os) { *os << b.name; }

class FlifBadInput : public testing::TestWithParam<BadInput> { };

TEST_P(FlifBadInput, FailsWithClearText) {
    const BadInput& b = GetParam();
    PixelBuffer out;
    std::string error;
    EXPECT_FALSE(DecodeBytes(b.bytes, out, error));
    // On mismatch the whole error text is printed.
    EXPECT_NE(error.find(b.error), std::string::npos) << error;
}

// Most cases build on Header, so that only the part named by the case is wrong.
INSTANTIATE_TEST_SUITE_P(
    Headers, FlifBadInput,
    testing::Values(BadInput{"Empty", "", "not a FLIF"}, BadInput{"Png", "\x89PNG\r\n\x1a\n", "not a FLIF"},
                    BadInput{"KindByte", Header('7', '1', "\x01\x01"), "kind byte"},
                    BadInput{"DepthByte", Header('3', '9', "\x01\x01"), "depth byte"},
                    BadInput{"NoDimensions", Header('3', '1', ""), "dimensions"},
                    BadInput{"EndlessVarint", Header('3', '1', std::string(8, '\xff')), "dimensions"},
                    BadInput{"NoChunkEnd", Header('3', '1', std::string("\x01\x01", 2)), "truncated"},
                    BadInput{"NewerFormat", Header('3', '1', std::string("\x01\x01\x02", 3)), "newer format"},
                    BadInput{"CriticalChunk", Header('3', '1', std::string("\x01\x01WXYZ\x00", 8)), "critical"},
                    BadInput{"ChunkTooLong", Header('3', '1', std::string("\x01\x01iCCP\x7f", 8)), "truncated"},
                    BadInput{"BadDeflate", Header('3', '1', std::string("\x01\x01iCCP\x02\xff\xff\x00", 11)), "inflate"},
                    // 2^21 columns: beyond the per-side limit, rejected before anything is allocated.
                    BadInput{"HugeWidth", Header('3', '1', std::string("\x81\x80\x80\x00\x00\x00", 6)), "decode limits"},
                    // 60000 x 60000 (3.6 gigapixels) passes each side but not the pixel limit.
                    // A 1x1 animation of 2^30 frames.
                    BadInput{"HugeFrameCount", Header('Q', '1', std::string("\x00\x00\x84\x80\x80\x80\x00\x00", 8)),
                             "decode limits"},
                    BadInput{"HugeArea", Header('3', '1', std::string("\x83\xd4\x5f\x83\xd4\x5f\x00", 7)), "decode limits"}),
    [](const testing::TestParamInfo<BadInput>& i) { return std::string(i.param.name); });

// Cuts each file at fixed offsets and at fractions of its size; a 1000-byte file is cut at 5, 12,
// 20, 40, 250, 500 and 980. Every prefix must fail with a non-empty error.
TEST(FlifDecoder, TruncatedFilesFailCleanly) {
    NORVALE_SKIP_WITHOUT_CORPUS();
    for (const char* name :
         {"flifrs_road.flif", "gen_plain_i.flif", "polyflif_clock.flif", "gen_colorbuckets_ni.flif", "gen_iccp_ni.flif"}) {
        const std::string whole = Sample(name);
        ASSERT_FALSE(whole.empty()) << name;
        for (size_t cut :
             {size_t(5), size_t(12), size_t(20), size_t(40), whole.size() / 4, whole.size() / 2, whole.size() - 20}) {
            PixelBuffer out;
            std::string error;
            EXPECT_FALSE(DecodeBytes(whole.substr(0, cut), out, error)) << name << " cut at " << cut;
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(FlifDecoder, CorruptedFilesDoNotCrash) {
    NORVALE_SKIP_WITHOUT_CORPUS();
    // Damage anywhere must give either some image or an error, never a crash or a hang.
    for (const char* name : {"flifrs_sea_snail_cutout.flif", "polyflif_2_webp_ll.flif", "gen_anim_dup_i.flif",
                             "gen_colorbuckets_i.flif", "gen_rgba_alphazero_ni.flif"}) {
        const std::string whole = Sample(name);
        ASSERT_FALSE(whole.empty()) << name;
        // A fixed seed makes the same damage on every run.
        std::mt19937 rng(7);
        for (int i = 0; i < 40; ++i) {
            std::string bytes = whole;
            // Positions start at 6, so the magic, kind and depth bytes stay intact and the damage
            // reaches past the header checks. XOR with 1 to 255 always changes the byte.
            const size_t pos = 6 + rng() % (bytes.size() - 6);
            bytes[pos] = char(bytes[pos] ^ (1 + rng() % 255));
            PixelBuffer out;
            std::string error;
            // Decoding may succeed; a failure must still explain itself.
            if (!DecodeBytes(bytes, out, error)) {
                EXPECT_FALSE(error.empty());
            }
        }
    }
}

TEST(FlifDecoder, ProbeReadsHeaderOnly) {
    NORVALE_SKIP_WITHOUT_CORPUS();
    const std::string whole = Sample("polyflif_watch_by8_gray.flif");
    ASSERT_FALSE(whole.empty());
    quill::ProbeResult r;
    std::string error;
    // Only the first 40 bytes are given, so the size must come from the header alone.
    ASSERT_TRUE(FlifDecoder().Probe(reinterpret_cast<const uint8_t*>(whole.data()), 40, r, error)) << error;
    EXPECT_EQ(r.width, 497u);
    EXPECT_EQ(r.height, 331u);
    EXPECT_FALSE(FlifDecoder().Probe(reinterpret_cast<const uint8_t*>("GIF89a"), 6, r, error));
}

TEST(FlifDecoder, RespectsCallerLimits) {
    NORVALE_SKIP_WITHOUT_CORPUS();
    const std::string whole = Sample("flifrs_rust_logo.flif");
    ASSERT_FALSE(whole.empty());
    quill::DecodeLimits small;
    // 261632 pixels is one row short of 512 × 512 = 262144, so the image is refused and the error
    // must name its 512x512 size.
    small.maxPixels = 512 * 511;
    PixelBuffer out;
    std::string error;
    EXPECT_FALSE(DecodeBytes(whole, out, error, small));
    EXPECT_NE(error.find("512x512"), std::string::npos) << error;
}

TEST(FlifDecoder, ReadsMetadataChunks) {
    NORVALE_SKIP_WITHOUT_CORPUS();
    const std::string whole = Sample("FLIF.flif");
    ASSERT_FALSE(whole.empty());
    PixelBuffer out;
    std::string error;
    ASSERT_TRUE(DecodeBytes(whole, out, error)) << error;
    EXPECT_FALSE(out.icc.empty());
    ASSERT_GE(out.exif.size(), 4u);
    // Exif data starts with a TIFF byte-order mark, "II" or "MM".
    EXPECT_TRUE(out.exif[0] == 'I' || out.exif[0] == 'M');
    EXPECT_NE(std::string(out.xmp.begin(), out.xmp.end()).find("xmp"), std::string::npos);
}

}  // namespace
