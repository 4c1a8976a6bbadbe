#pragma once
// How large an output will be, without encoding all of it: tiles cut from all over the image at
// its output size are laid side by side into one small mosaic, which is encoded at the output's
// settings; its bytes per pixel, less what every file carries whatever its pixels (headers,
// metadata: the bytes of a tiny corner), are scaled to the whole image. Tiles keep the image's
// own detail per pixel, which a scaled-down copy would not. Small images are encoded whole.
#include <cstdint>
#include <vector>

#include "PixelBuffer.h"

namespace quill {

class SizeSampler {
public:
    struct Region {
        uint32_t x = 0, y = 0, width = 0, height = 0;
    };
    struct Plan {
        std::vector<Region> tiles;  // in the image; tile i sits at (i % kGrid, i / kGrid) * kTile in the mosaic
        Region corner;              // the tiny region whose bytes are the fixed part
        bool whole = true;          // encode the whole image instead
        uint32_t MosaicSide() const { return kGrid * kTile; }
    };

    static constexpr uint32_t kGrid = 4;     // tiles a side
    static constexpr uint32_t kTile = 192;   // pixels a side: a multiple of JPEG's and AV1's blocks
    static constexpr uint32_t kCorner = 16;  // pixels a side of the fixed part's region

    // What to encode for an image of width x height; `whole` for small or thin images.
    static Plan For(uint32_t width, uint32_t height);
    // The whole image's bytes from the encoded mosaic's and corner's.
    static uint64_t Scale(const Plan& plan, uint32_t width, uint32_t height, uint64_t mosaicBytes, uint64_t cornerBytes);
    // The tiles of `plan` from `pixels`, side by side, with its metadata; or its corner alone.
    static PixelBuffer Mosaic(const PixelBuffer& pixels, const Plan& plan);
    static PixelBuffer Corner(const PixelBuffer& pixels, const Plan& plan);

private:
    static PixelBuffer Cut(const PixelBuffer& pixels, const std::vector<Region>& regions, uint32_t side, uint32_t across);
};

}  // namespace quill
