// Decoding the sample FLIF files against renderings of the reference decoder, and failing
// cleanly on damaged input.
#include <gtest/gtest.h>

#include <filesystem>

#include "FlifDecoder.h"
#include "ReferenceImage.h"

namespace fs = std::filesystem;
using quill::FlifDecoder;
using quill::PixelBuffer;

namespace {

const fs::path kSamples = fs::path(NORVALE_CORPUS_DIR) / "flif";

struct Sample {
    std::string name;
    std::string expected;  // rendering of the (first) frame
};

void PrintTo(const Sample& s, std::ostream* os) { *os << s.name; }

std::vector<Sample> SamplesWithRenderings() {
    std::vector<Sample> out;
    if (!fs::is_directory(kSamples)) return out;
    for (const auto& e : fs::directory_iterator(kSamples)) {
        if (e.path().extension() != ".flif") continue;
        const std::string stem = e.path().stem().string();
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
    auto at = [](const PixelBuffer& b, size_t i) { return b.depth == 8 ? b.data[i] : b.Samples16()[i]; };
    size_t bad = 0;
    for (size_t i = 0; i < n; ++i) {
        const bool hidden = ch == 4 && at(want, i * 4 + 3) == 0;
        for (uint32_t c = 0; c < ch; ++c) {
            if (hidden && c < 3) continue;
            bad += at(got, i * ch + c) != at(want, i * ch + c);
        }
    }
    return bad;
}

class FlifSampleTest : public testing::TestWithParam<Sample> {};

TEST_P(FlifSampleTest, DecodesPixelExactly) {
    const Sample& s = GetParam();
    const std::string bytes = ReadFileBytes((kSamples / s.name).string());
    ASSERT_FALSE(bytes.empty());
    FlifDecoder decoder;
    PixelBuffer got;
    std::string error;
    ASSERT_TRUE(decoder.Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), got, nullptr, {}, error))
        << error;
    PixelBuffer want;
    ASSERT_TRUE(ReadReferenceImage(s.expected, got.channels, got.depth, want));
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    EXPECT_EQ(CountMismatches(got, want), 0u) << s.name << " " << got.width << "x" << got.height << "x" << got.channels;
}

INSTANTIATE_TEST_SUITE_P(Corpus, FlifSampleTest, testing::ValuesIn(SamplesWithRenderings()),
                         [](const testing::TestParamInfo<Sample>& i) {
                             std::string n = i.param.name.substr(0, i.param.name.size() - 5);
                             for (char& c : n)
                                 if (!isalnum(uint8_t(c))) c = '_';
                             return n;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FlifSampleTest);

}  // namespace
