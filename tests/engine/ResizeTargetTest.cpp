// The output size for every way of choosing it, on odd and photo sizes, landscape and portrait.
#include "ResizeTarget.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

struct Case {
    ResizeMode mode;
    int value;   // percent, long side, width or height
    int value2;  // the box height for Fit
    bool noEnlarge;
    PixelSize source;
    std::optional<PixelSize> expected;  // nothing: no resize at all
};

CImgParam Settings(const Case& c)
{
    CImgParam param;
    param.resizeMode = c.mode;
    param.noEnlarge = c.noEnlarge;
    switch (c.mode) {
    case ResizeMode::Percent:
        param.resolution = c.value;
        break;
    case ResizeMode::LongSide:
        param.resizeLongSide = c.value;
        break;
    case ResizeMode::Fit:
        param.resizeWidth = c.value;
        param.resizeHeight = c.value2;
        break;
    case ResizeMode::Width:
        param.resizeWidth = c.value;
        break;
    case ResizeMode::Height:
        param.resizeHeight = c.value;
        break;
    }
    return param;
}

std::string Describe(const std::optional<PixelSize>& size)
{
    return size ? std::to_string(size->width) + "x" + std::to_string(size->height) : "no resize";
}

}  // namespace

TEST(ResizeTarget, EveryModeOnOddAndPhotoSizes)
{
    using enum ResizeMode;
    const PixelSize photo{4032, 3024}, portrait{3024, 4032}, one{1, 1}, odd{3, 7};
    const Case cases[] = {
        // The percentage truncates as it always has; only a 0 becomes 1.
        {Percent, 100, 0, false, photo, std::nullopt},
        {Percent, 50, 0, false, {1001, 601}, PixelSize{500, 300}},
        {Percent, 50, 0, false, one, PixelSize{1, 1}},
        {Percent, 50, 0, false, odd, PixelSize{1, 3}},
        {Percent, 150, 0, false, odd, PixelSize{4, 10}},
        {Percent, 150, 0, true, odd, std::nullopt},
        {Percent, 50, 0, true, photo, PixelSize{2016, 1512}},
        // Long side: exact on the longer side, the other to the nearest pixel, never 0.
        {LongSide, 1000, 0, false, photo, PixelSize{1000, 750}},
        {LongSide, 1000, 0, true, portrait, PixelSize{750, 1000}},
        {LongSide, 100, 0, false, odd, PixelSize{43, 100}},
        {LongSide, 100, 0, true, odd, std::nullopt},
        {LongSide, 100, 0, false, one, PixelSize{100, 100}},
        {LongSide, 100, 0, true, one, std::nullopt},
        {LongSide, 2, 0, false, odd, PixelSize{1, 2}},
        {LongSide, 1, 0, false, photo, PixelSize{1, 1}},
        {LongSide, 4032, 0, true, photo, std::nullopt},  // already that size
        // Fit: the limiting side is exact, the other never leaves the box; halves round up.
        {Fit, 50, 60, false, photo, PixelSize{50, 38}},
        {Fit, 50, 60, false, odd, PixelSize{26, 60}},
        {Fit, 50, 60, true, odd, std::nullopt},
        {Fit, 50, 60, false, one, PixelSize{50, 50}},
        {Fit, 1920, 1080, false, portrait, PixelSize{810, 1080}},
        {Fit, 1920, 1080, true, photo, PixelSize{1440, 1080}},
        {Fit, 1, 1, false, photo, PixelSize{1, 1}},
        {Fit, 4032, 3024, false, photo, std::nullopt},
        // Width and height: the other side follows the aspect.
        {Width, 5, 0, false, photo, PixelSize{5, 4}},
        {Width, 5, 0, false, odd, PixelSize{5, 12}},
        {Width, 5, 0, true, odd, std::nullopt},
        {Width, 2, 0, true, odd, PixelSize{2, 5}},
        {Width, 3, 0, false, odd, std::nullopt},
        {Width, 1, 0, false, {4032, 3}, PixelSize{1, 1}},
        {Height, 9, 0, false, odd, PixelSize{4, 9}},
        {Height, 9, 0, true, photo, PixelSize{12, 9}},
        {Height, 9, 0, false, one, PixelSize{9, 9}},
        {Height, 9, 0, true, one, std::nullopt},
        {Height, 65535, 0, false, {1, 2}, PixelSize{32768, 65535}},
        // Settings no size can come from, and a source without a size: left as they are.
        {LongSide, 0, 0, false, photo, std::nullopt},
        {Fit, 0, 600, false, photo, std::nullopt},
        {Width, -5, 0, false, photo, std::nullopt},
        {LongSide, 100, 0, false, {0, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<PixelSize> target = ResizeTarget(Settings(c), c.source);
        EXPECT_EQ(Describe(target), Describe(c.expected))
            << "mode " << int(c.mode) << " value " << c.value << "x" << c.value2 << " noEnlarge " << c.noEnlarge
            << " on " << Describe(c.source);
    }
}

TEST(ResizeTarget, AnExplicitSizeComesFirst)
{
    CImgParam param;
    param.resizeMode = ResizeMode::LongSide;
    param.resizeLongSide = 100;
    param.width = 640;
    param.height = 480;
    EXPECT_EQ(Describe(ResizeTarget(param, {4032, 3024})), "640x480");
    param.height = -1;  // needs both
    EXPECT_EQ(Describe(ResizeTarget(param, {4032, 3024})), "100x75");
}
