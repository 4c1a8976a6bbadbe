// The tiles an output-size estimate encodes, and how their bytes scale to the whole image.
#include "SizeSampler.h"

#include <gtest/gtest.h>

using quill::PixelBuffer;
using quill::SizeSampler;

// Each case states whether For returns a whole-image plan. A tiled plan must hold kGrid × kGrid
// tiles, each inside the image and starting on a multiple of 64 on both axes.
TEST(SizeSampler, TilesSpreadOverLargeImagesAndSmallOnesGoWhole) {
    struct Case {
        uint32_t width, height;
        bool whole;
    };
    const Case cases[] = {{1000, 1000, true},  {1086, 1086, true}, {4000, 3000, false},
                          {3000, 4000, false}, {20000, 191, true}, {12000, 200, false}};
    for (const Case& c : cases) {
        const SizeSampler::Plan plan = SizeSampler::For(c.width, c.height);
        ASSERT_EQ(plan.whole, c.whole) << c.width << "x" << c.height;
        if (plan.whole) continue;
        ASSERT_EQ(plan.tiles.size(), SizeSampler::kGrid * SizeSampler::kGrid);
        // The minimum trackers start at the far edge and the maximum trackers start at zero, so
        // the first tile sets all four.
        uint32_t left = c.width, right = 0, top = c.height, bottom = 0;
        for (const SizeSampler::Region& tile : plan.tiles) {
            EXPECT_LE(tile.x + tile.width, c.width);
            EXPECT_LE(tile.y + tile.height, c.height);
            EXPECT_EQ(tile.x % 64, 0u);
            EXPECT_EQ(tile.y % 64, 0u);
            left = std::min(left, tile.x), right = std::max(right, tile.x + tile.width);
            top = std::min(top, tile.y), bottom = std::max(bottom, tile.y + tile.height);
        }
        // From near one edge to near the other, both ways.
        EXPECT_LT(left, c.width / 8) << c.width;
        // The tiles must reach from within the first eighth to within the last eighth on each
        // axis. The end bounds, and the top bound, allow 64 extra pixels for the alignment. For
        // 4000 × 3000: left < 500, right > 3436, top < 439, bottom > 2561.
        EXPECT_GT(right, c.width - c.width / 8 - 64) << c.width;
        EXPECT_LT(top, c.height / 8 + 64) << c.height;
        EXPECT_GT(bottom, c.height - c.height / 8 - 64) << c.height;
    }
}

// Scale treats the corner's bytes as the fixed part. Only the bytes beyond it grow with the ratio
// of image pixels to mosaic pixels.
TEST(SizeSampler, BytesScaleByPixelsBeyondTheFixedPart) {
    const SizeSampler::Plan plan = SizeSampler::For(4000, 3000);
    const double mosaic = double(plan.MosaicSide()) * plan.MosaicSide();
    // 1000 fixed bytes and 2 bits a pixel.
    const uint64_t mosaicBytes = 1000 + uint64_t(mosaic / 4);
    // Here the mosaic holds 1000 fixed bytes plus a quarter byte per pixel. Scaled to 4000 × 3000
    // pixels, that gives 12000000 / 4 = 3000000 bytes beyond the fixed 1000.
    EXPECT_EQ(SizeSampler::Scale(plan, 4000, 3000, mosaicBytes, 1000), 1000u + 3000000u);
    // A corner larger than the mosaic (a format that writes the same whatever the pixels) is all fixed.
    EXPECT_EQ(SizeSampler::Scale(plan, 4000, 3000, 5000, 6000), 5000u);
    // A whole-image plan has nothing to scale, so the mosaic's bytes come back unchanged.
    EXPECT_EQ(SizeSampler::Scale(SizeSampler::For(100, 100), 100, 100, 777, 0), 777u);
}

// Every source pixel carries its own x in channels 0 and 1 (low and high byte) and the low byte of
// y in channel 2. Any mosaic pixel therefore shows which source pixel it was copied from.
TEST(SizeSampler, TheMosaicHoldsTheTilesWithTheirMetadata) {
    PixelBuffer image;
    image.width = 1600, image.height = 1200, image.channels = 3;
    image.data.resize(image.ByteSize());
    for (uint32_t y = 0; y < image.height; ++y)
        for (uint32_t x = 0; x < image.width; ++x) {
            uint8_t* p = image.data.data() + (size_t(y) * image.width + x) * 3;
            p[0] = uint8_t(x), p[1] = uint8_t(x >> 8), p[2] = uint8_t(y);
        }
    image.icc = {1, 2, 3};
    image.densityPpi = 300;
    const SizeSampler::Plan plan = SizeSampler::For(image.width, image.height);
    ASSERT_FALSE(plan.whole);
    const PixelBuffer mosaic = SizeSampler::Mosaic(image, plan);
    ASSERT_EQ(mosaic.width, plan.MosaicSide());
    ASSERT_EQ(mosaic.height, plan.MosaicSide());
    EXPECT_EQ(mosaic.icc, image.icc);
    EXPECT_EQ(mosaic.densityPpi, 300);
    for (size_t i = 0; i < plan.tiles.size(); ++i) {
        const SizeSampler::Region& tile = plan.tiles[i];
        // Tile i sits at grid column i % kGrid and row i / kGrid, kTile pixels apart. The sample
        // is taken at offset (5, 7) inside the tile.
        const uint32_t mx = uint32_t(i % SizeSampler::kGrid) * SizeSampler::kTile + 5;
        const uint32_t my = uint32_t(i / SizeSampler::kGrid) * SizeSampler::kTile + 7;
        const uint8_t* p = mosaic.data.data() + (size_t(my) * mosaic.width + mx) * 3;
        EXPECT_EQ(p[0] | p[1] << 8, int(tile.x + 5)) << i;
        // Channel 2 holds only the low byte of y, so the expected value is truncated to 8 bits the
        // same way.
        EXPECT_EQ(p[2], uint8_t(tile.y + 7)) << i;
    }
    // Corner is always a kCorner square, taken from the same plan.
    const PixelBuffer corner = SizeSampler::Corner(image, plan);
    EXPECT_EQ(corner.width, SizeSampler::kCorner);
    EXPECT_EQ(corner.height, SizeSampler::kCorner);
}
