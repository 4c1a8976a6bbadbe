#include "SizeSampler.h"

#include <algorithm>
#include <cstring>

namespace quill {

namespace {

// Where the i-th of `count` tiles of `tile` pixels starts along a side of `length`: spread evenly,
// aligned to 64 pixels so that the encoder's blocks fall where they fall in the whole image.
uint32_t TileStart(uint32_t i, uint32_t count, uint32_t length, uint32_t tile) {
    const uint64_t centre = (uint64_t(2 * i + 1) * length) / (2 * uint64_t(count));
    const uint64_t start = centre > tile / 2 ? centre - tile / 2 : 0;
    const uint64_t aligned = std::min<uint64_t>(start, length - tile) & ~uint64_t(63);
    return uint32_t(aligned);
}

}  // namespace

SizeSampler::Plan SizeSampler::For(uint32_t width, uint32_t height) {
    Plan plan;
    const uint64_t mosaic = uint64_t(kGrid * kTile) * (kGrid * kTile);
    // Below twice the mosaic's pixels the whole image costs little more, and is exact.
    if (uint64_t(width) * height <= 2 * mosaic || width < kTile || height < kTile) return plan;
    plan.whole = false;
    for (uint32_t row = 0; row < kGrid; ++row)
        for (uint32_t column = 0; column < kGrid; ++column)
            plan.tiles.push_back({TileStart(column, kGrid, width, kTile), TileStart(row, kGrid, height, kTile), kTile, kTile});
    plan.corner = {0, 0, kCorner, kCorner};
    return plan;
}

uint64_t SizeSampler::Scale(const Plan& plan, uint32_t width, uint32_t height, uint64_t mosaicBytes, uint64_t cornerBytes) {
    if (plan.whole) return mosaicBytes;
    const double side = plan.MosaicSide();
    // The corner's own pixels cost a little too; its bytes stand for the fixed part all the same.
    const double fixed = double(std::min(cornerBytes, mosaicBytes));
    const double perPixel = (double(mosaicBytes) - fixed) / (side * side);
    return uint64_t(fixed + perPixel * double(width) * double(height) + 0.5);
}

PixelBuffer SizeSampler::Cut(const PixelBuffer& pixels, const std::vector<Region>& regions, uint32_t side, uint32_t across) {
    PixelBuffer out;
    out.channels = pixels.channels;
    out.depth = pixels.depth;
    out.significantBits = pixels.significantBits;
    out.icc = pixels.icc;
    out.exif = pixels.exif;
    out.xmp = pixels.xmp;
    out.densityPpi = pixels.densityPpi;
    const uint32_t down = uint32_t((regions.size() + across - 1) / across);
    out.width = side * across;
    out.height = side * down;
    out.data.assign(out.ByteSize(), 0);
    const size_t pixelBytes = size_t(pixels.channels) * pixels.BytesPerSample();
    for (size_t i = 0; i < regions.size(); ++i) {
        const Region& r = regions[i];
        const size_t column = i % across, row = i / across;
        for (uint32_t y = 0; y < r.height; ++y) {
            const uint8_t* from = pixels.data.data() + (size_t(r.y) + y) * pixels.RowBytes() + size_t(r.x) * pixelBytes;
            uint8_t* to = out.data.data() + (row * side + y) * out.RowBytes() + column * side * pixelBytes;
            std::memcpy(to, from, size_t(r.width) * pixelBytes);
        }
    }
    return out;
}

PixelBuffer SizeSampler::Mosaic(const PixelBuffer& pixels, const Plan& plan) { return Cut(pixels, plan.tiles, kTile, kGrid); }

PixelBuffer SizeSampler::Corner(const PixelBuffer& pixels, const Plan& plan) { return Cut(pixels, {plan.corner}, kCorner, 1); }

}  // namespace quill
