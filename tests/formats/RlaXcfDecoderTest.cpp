// RLA and XCF: the two formats this ImageMagick fails on with real files, read by our own code.
#include <gtest/gtest.h>

#include "FormatTestSupport.h"
#include "RlaDecoder.h"
#include "XcfDecoder.h"

namespace quill {
namespace {
using namespace quill::test;

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

void ExpectCorpusDecodes(IImageDecoder& decoder, const std::string& ext) {
    if (!CorpusAvailable()) GTEST_SKIP() << "no sample folder";
    for (const auto& path : CorpusFiles(ext)) {
        const std::string file = ReadFile(path);
        PixelBuffer image;
        std::string error;
        ASSERT_TRUE(decoder.Decode(Bytes(file), file.size(), image, nullptr, {}, error)) << path << ": " << error;
        ASSERT_EQ(image.data.size(), image.ByteSize());
        const Size size = ManifestSize(ext, path.filename().string());
        EXPECT_EQ(image.width, size.width) << path;
        EXPECT_EQ(image.height, size.height) << path;
        ProbeResult probe;
        ASSERT_TRUE(decoder.Probe(Bytes(file), file.size(), probe, error)) << error;
        EXPECT_EQ(probe.width, image.width);
        EXPECT_EQ(probe.height, image.height);
        // Not a transparent canvas: the layers were drawn.
        const Rgba rgba = ToRgba(image);
        size_t visible = 0;
        for (size_t i = 3; i < rgba.px.size(); i += 4) visible += rgba.px[i] != 0;
        EXPECT_GT(visible, rgba.px.size() / 40) << path;
    }
}

TEST(RlaDecoder, CorpusFilesDecode) {
    RlaDecoder decoder;
    ExpectCorpusDecodes(decoder, "rla");
}

TEST(XcfDecoder, CorpusFilesDecode) {
    XcfDecoder decoder;
    ExpectCorpusDecodes(decoder, "xcf");
}

// Single-layer files from GIMP 2.8, which ImageMagick still reads: same pixels.
TEST(XcfDecoder, MatchesImageMagickOnOldSingleLayerFiles) {
    if (!CorpusAvailable()) GTEST_SKIP() << "no sample folder";
    for (const char* name : {"GIMP.xcf", "simple-rgba-gimp-2.8.10.xcf"}) {
        const std::string file = ReadFile(CorpusDir() / "xcf" / name);
        PixelBuffer image;
        std::string error;
        ASSERT_TRUE(XcfDecoder().Decode(Bytes(file), file.size(), image, nullptr, {}, error)) << error;
        EXPECT_LT(MeanDifference(ToRgba(image), ReadWithMagick(file, "XCF")), 1.0) << name;
    }
}

}  // namespace
}  // namespace quill
