#include "SvgDecoder.h"

#include <gtest/gtest.h>

#include <fstream>

#include "FormatTestSupport.h"

namespace quill {
namespace {
using namespace quill::test;

const char kRedPng[] = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC";

bool Decode(const std::string& svg, PixelBuffer& image, std::string& error, const DecodeLimits& limits = {}) {
    return SvgDecoder().Decode(reinterpret_cast<const uint8_t*>(svg.data()), svg.size(), image, nullptr, limits, error);
}

std::string ImageSvg(const std::string& href) {
    return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='8' height='8'>"
           "<image width='8' height='8' preserveAspectRatio='none' xlink:href='" +
        href + "'/></svg>";
}

size_t RedPixels(const PixelBuffer& image) {
    size_t n = 0;
    for (size_t i = 0; i < image.data.size(); i += 4)
        n += image.data[i] > 200 && image.data[i + 1] < 50 && image.data[i + 3] > 200;
    return n;
}

TEST(SvgDecoder, CorpusFilesRenderAtTheirOwnSize) {
    NORVALE_SKIP_WITHOUT_CORPUS();
    for (const auto& path : CorpusFiles("svg")) {
        PixelBuffer image;
        std::string error;
        ASSERT_TRUE(Decode(ReadFile(path), image, error)) << path << ": " << error;
        const Size size = ManifestSize("svg", path.filename().string());
        EXPECT_EQ(image.width, size.width) << path;
        EXPECT_EQ(image.height, size.height) << path;
        EXPECT_EQ(image.channels, 4u);
    }
}

TEST(SvgDecoder, SizesPicturesWithoutUsableSize) {
    const struct {
        const char* name;
        std::string svg;
        uint32_t width, height;
    } cases[] = {
        {"viewBox only", "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 50 20'/>", 50, 20},
        {"no size at all", "<svg xmlns='http://www.w3.org/2000/svg'/>", SvgDecoder::kDefaultSide, SvgDecoder::kDefaultSide},
        {"physical units at 96 dpi", "<svg xmlns='http://www.w3.org/2000/svg' width='1in' height='0.5in'/>", 96, 48},
        {"huge size scaled down", "<svg xmlns='http://www.w3.org/2000/svg' width='1000000' height='500000'/>",
         SvgDecoder::kMaxSide, SvgDecoder::kMaxSide / 2},
    };
    for (const auto& c : cases) {
        PixelBuffer image;
        std::string error;
        ASSERT_TRUE(Decode(c.svg, image, error)) << c.name << ": " << error;
        EXPECT_EQ(image.width, c.width) << c.name;
        EXPECT_EQ(image.height, c.height) << c.name;
    }
    DecodeLimits small;
    small.maxPixels = 100 * 100;
    PixelBuffer image;
    std::string error;
    ASSERT_TRUE(Decode("<svg xmlns='http://www.w3.org/2000/svg' width='1000' height='1000'/>", image, error, small)) << error;
    EXPECT_LE(uint64_t(image.width) * image.height, small.maxPixels);
}

// A stated size that is zero or negative is an error, not a cue to render at a default size.
TEST(SvgDecoder, RefusesStatedSizesThatAreNotPositive) {
    for (const char* size : {"width='-5' height='10'", "width='10' height='0'", "width='-5' viewBox='0 0 10 10'"}) {
        PixelBuffer image;
        std::string error;
        EXPECT_FALSE(Decode(std::string("<svg xmlns='http://www.w3.org/2000/svg' ") + size + "/>", image, error)) << size;
        EXPECT_NE(error.find("invalid size"), std::string::npos) << size << ": " << error;
    }
}

// A picture may embed data: images, but must not read files of this machine or the network.
TEST(SvgDecoder, LoadsNothingFromOutsideThePicture) {
    PixelBuffer image;
    std::string error;
    ASSERT_TRUE(Decode(ImageSvg(std::string("data:image/png;base64,") + kRedPng), image, error)) << error;
    EXPECT_EQ(RedPixels(image), 64u) << "inline images must work";

    const auto file = std::filesystem::temp_directory_path() / "quill-svg-test-red.png";
    {
        std::ofstream f(file, std::ios::binary);
        f << DecodeBase64(kRedPng);
    }
    // Any failure to load an external image leaves the canvas empty (or the render fails).
    for (const std::string& href :
         {"file://" + file.string(), file.string(), std::string("http://127.0.0.1:9/red.png"), std::string("red.png")}) {
        PixelBuffer out;
        if (Decode(ImageSvg(href), out, error)) {
            EXPECT_EQ(RedPixels(out), 0u) << href;
        }
    }
    const std::string xinclude =
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xi='http://www.w3.org/2001/XInclude' width='8' height='8'>"
        "<text y='8'><xi:include href='/etc/hostname' parse='text'/></text></svg>";
    PixelBuffer out;
    if (Decode(xinclude, out, error)) {
        size_t inked = 0;
        for (size_t i = 3; i < out.data.size(); i += 4) inked += out.data[i] != 0;
        EXPECT_EQ(inked, 0u) << "text from a local file was drawn";
    }
    std::filesystem::remove(file);
}

TEST(SvgDecoder, RejectsBrokenInput) {
    const struct {
        const char* name;
        std::string svg;
    } cases[] = {{"empty", ""}, {"not XML", "hello"}, {"unclosed", "<svg xmlns='http://www.w3.org/2000/svg'><g>"}};
    for (const auto& c : cases) {
        PixelBuffer image;
        std::string error;
        EXPECT_FALSE(Decode(c.svg, image, error)) << c.name;
        EXPECT_NE(error.find("SVG"), std::string::npos) << c.name << ": " << error;
    }
}

}  // namespace
}  // namespace quill
