#pragma once
// The size an image is converted to, from the settings and the image's upright size.
#include "CImgParam.h"

#include <cstdint>
#include <optional>

namespace engine {

struct PixelSize {
    uint32_t width = 0;
    uint32_t height = 0;
    bool operator==(const PixelSize&) const = default;
};

// What to resize an upright image of `source` pixels to, or nothing when it keeps its size.
// An explicit width and height (both set) come first; the percentage truncates as it always
// has; the other modes keep the aspect and round to the nearest pixel. No side is ever 0, and
// with noEnlarge an image that would grow keeps its size.
std::optional<PixelSize> ResizeTarget(const CImgParam& param, PixelSize source);

}  // namespace engine
