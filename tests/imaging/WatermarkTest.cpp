// The watermark: where it goes, how large, and that both routes draw the same mark there and
// nowhere else.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "MagickFixtures.h"
#include "MagickSession.h"
#include "Watermark.h"

using namespace quill;

namespace {

// The box of pixels that differ by more than `threshold` in any channel: {x0, y0, x1, y1},
// all -1 when none do.
struct Box {
    // Signed 64-bit fields let -1 mark an empty box and compare directly with the mark's signed
    // position.
    int64_t x0 = -1, y0 = -1, x1 = -1, y1 = -1;
};

// Indexes both buffers with the first one's size and channel count, so the two must have the same
// layout. A sample that differs by at most `threshold` is ignored, which lets rounding from
// blending pass.
Box Changed(const PixelBuffer& before, const PixelBuffer& after, int threshold) {
    Box box;
    for (uint32_t y = 0; y < before.height; ++y)
        for (uint32_t x = 0; x < before.width; ++x)
            for (uint32_t c = 0; c < before.channels; ++c) {
                const size_t at = (size_t(y) * before.width + x) * before.channels + c;
                if (std::abs(int(before.data[at]) - int(after.data[at])) <= threshold) continue;
                // The first differing sample starts the box at its own point; the min and max
                // lines below then grow it.
                if (box.x0 < 0) box = {x, y, x, y};
                box.x0 = std::min<int64_t>(box.x0, x), box.y0 = std::min<int64_t>(box.y0, y);
                box.x1 = std::max<int64_t>(box.x1, x), box.y1 = std::max<int64_t>(box.y1, y);
            }
    return box;
}

// Every sample is 90, alpha included when there are 4 channels, so any change made by drawing
// stands out.
PixelBuffer Grey(uint32_t width, uint32_t height, uint32_t channels) {
    PixelBuffer pixels;
    pixels.width = width, pixels.height = height, pixels.channels = channels;
    pixels.data.assign(size_t(width) * height * channels, 90);
    return pixels;
}

class WatermarkTest : public ::testing::Test {
protected:
    void SetUp() override { MagickSession::EnsureStarted(); }
};

}  // namespace

TEST_F(WatermarkTest, NinePositionsWithMarginAndSize) {
    WatermarkStyle style;
    style.text = "© Norvale 2024";
    // The margin is 20 pixels on both axes, so both are taken from the shorter side.
    style.marginPct = 5;  // of 400: 20 pixels
    style.sizePct = 25;   // of 800: 200 pixels wide
    for (int position = 0; position < 9; ++position) {
        style.position = position;
        Watermark::Mark mark;
        std::string error;
        ASSERT_TRUE(Watermark::Render(style, 800, 400, mark, error)) << error;
        EXPECT_NEAR(double(mark.width), 200.0, 4.0) << position;
        // Positions run row by row: column = position % 3, row = position / 3. For example,
        // position 5 is column 2, row 1: x = 800 − width − 20 and y = (400 − height) / 2.
        const int64_t column = position % 3, row = position / 3;
        const int64_t x[] = {20, (800 - int64_t(mark.width)) / 2, 800 - int64_t(mark.width) - 20};
        const int64_t y[] = {20, (400 - int64_t(mark.height)) / 2, 400 - int64_t(mark.height) - 20};
        EXPECT_EQ(mark.x, x[column]) << position;
        EXPECT_EQ(mark.y, y[row]) << position;
    }
    // Zero opacity is refused. An image mark whose file cannot be read is refused too, and the
    // error text names the file.
    style.opacityPct = 0;
    Watermark::Mark mark;
    std::string error;
    EXPECT_FALSE(Watermark::Render(style, 800, 400, mark, error));
    style.opacityPct = 50;
    style.text.clear();
    style.imagePath = "/nonexistent/mark.png";
    EXPECT_FALSE(Watermark::Render(style, 800, 400, mark, error));
    EXPECT_NE(error.find("mark.png"), std::string::npos) << error;
}

// The direct path's pixels (grey, RGB, RGBA) and an ImageMagick image get the mark in the same
// place, and nothing changes outside it.
TEST_F(WatermarkTest, BothRoutesDrawOnlyInsideTheMark) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("norvale-watermark-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    Image* logo = quill::test::PhotoLike(60, 30);
    ImageInfo* info = AcquireImageInfo();
    const std::string logoPath = (dir / "logo.png").string();
    // ImageMagick's WriteImage writes to the image's own filename and picks PNG from its
    // extension.
    CopyMagickString(logo->filename, logoPath.c_str(), MaxTextExtent);
    ASSERT_TRUE(WriteImage(info, logo));
    DestroyImageInfo(info);
    DestroyImage(logo);

    // The same checks run once for a text mark and once for an image mark.
    for (const bool text : {true, false}) {
        WatermarkStyle style;
        (text ? style.text : style.imagePath) = text ? "Mark" : logoPath;
        // Position 8 is the bottom-right corner, column 2 and row 2. Full opacity makes the drawn
        // pixels differ most from the grey.
        style.position = 8;
        style.opacityPct = 100;
        Watermark::Mark mark;
        std::string error;
        // Render gives the rectangle that each drawing route below must stay inside, for the same
        // 300 × 200 size.
        ASSERT_TRUE(Watermark::Render(style, 300, 200, mark, error)) << error;
        for (const uint32_t channels : {1u, 3u, 4u}) {
            const PixelBuffer before = Grey(300, 200, channels);
            PixelBuffer after = before;
            ASSERT_TRUE(Watermark::Apply(style, after, error)) << error;
            const Box box = Changed(before, after, 2);
            ASSERT_GE(box.x0, 0) << "nothing drawn, " << channels << " channels";
            EXPECT_GE(box.x0, mark.x);
            EXPECT_GE(box.y0, mark.y);
            EXPECT_LT(box.x1, mark.x + int64_t(mark.width));
            EXPECT_LT(box.y1, mark.y + int64_t(mark.height));
        }

        const PixelBuffer before = Grey(300, 200, 3);
        ExceptionInfo* exception = AcquireExceptionInfo();
        // The ImageMagick route is fed the same grey bytes. Its result is exported into a copy of
        // `before`, so both buffers share one layout for Changed.
        Image* image = ConstituteImage(300, 200, "RGB", CharPixel, before.data.data(), exception);
        ASSERT_TRUE(Watermark::Apply(style, image, error)) << error;
        PixelBuffer after = before;
        ExportImagePixels(image, 0, 0, 300, 200, "RGB", CharPixel, after.data.data(), exception);
        DestroyExceptionInfo(exception);
        DestroyImage(image);
        const Box box = Changed(before, after, 2);
        ASSERT_GE(box.x0, 0);
        EXPECT_GE(box.x0, mark.x);
        EXPECT_GE(box.y0, mark.y);
        EXPECT_LT(box.x1, mark.x + int64_t(mark.width));
        EXPECT_LT(box.y1, mark.y + int64_t(mark.height));
    }
    std::filesystem::remove_all(dir);
}
