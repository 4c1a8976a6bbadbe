#include "ResizeTarget.h"

#include <algorithm>

namespace engine {

namespace {

// value × numerator / denominator to the nearest whole number (halves up), at least 1.
uint32_t Scaled(uint32_t value, uint32_t numerator, uint32_t denominator)
{
    const uint64_t rounded = (2 * uint64_t(value) * numerator + denominator) / (2 * uint64_t(denominator));
    return uint32_t(std::clamp<uint64_t>(rounded, 1, UINT32_MAX));
}

// The source scaled so that its side `from` becomes `to`; the side itself is exact.
PixelSize ScaleBy(PixelSize source, uint32_t to, uint32_t from)
{
    return {Scaled(source.width, to, from), Scaled(source.height, to, from)};
}

bool ValidSide(int side)
{
    return side >= 1 && side <= CImgParam::kMaxSide;
}

std::optional<PixelSize> ModeTarget(const CImgParam& param, PixelSize source)
{
    const auto w = uint32_t(param.resizeWidth), h = uint32_t(param.resizeHeight);
    switch (param.resizeMode) {
    case ResizeMode::Percent: {
        // Today's rule, truncating, computed in 32 bits; only a 0 is lifted to 1.
        const auto r = uint32_t(param.resolution);
        return PixelSize{std::max(uint32_t(r * source.width) / 100, 1u),
                         std::max(uint32_t(r * source.height) / 100, 1u)};
    }
    case ResizeMode::LongSide: {
        if (!ValidSide(param.resizeLongSide))
            return std::nullopt;
        const uint32_t longSide = std::max(source.width, source.height);
        return ScaleBy(source, uint32_t(param.resizeLongSide), longSide);
    }
    case ResizeMode::Fit:
        if (!ValidSide(param.resizeWidth) || !ValidSide(param.resizeHeight))
            return std::nullopt;
        // The side that limits is the one with the smaller ratio box / source: w/W <= h/H.
        if (uint64_t(w) * source.height <= uint64_t(h) * source.width)
            return PixelSize{w, std::min(Scaled(source.height, w, source.width), h)};
        return PixelSize{std::min(Scaled(source.width, h, source.height), w), h};
    case ResizeMode::Width:
        if (!ValidSide(param.resizeWidth))
            return std::nullopt;
        return PixelSize{w, Scaled(source.height, w, source.width)};
    case ResizeMode::Height:
        if (!ValidSide(param.resizeHeight))
            return std::nullopt;
        return PixelSize{Scaled(source.width, h, source.height), h};
    }
    return std::nullopt;
}

}  // namespace

std::optional<PixelSize> ResizeTarget(const CImgParam& param, PixelSize source)
{
    if (param.width != -1 && param.height != -1)
        return PixelSize{uint32_t(param.width), uint32_t(param.height)};
    if (param.resizeMode == ResizeMode::Percent && param.resolution == 100)
        return std::nullopt;
    if (param.resizeMode != ResizeMode::Percent && (source.width == 0 || source.height == 0))
        return std::nullopt;  // nothing known to keep the aspect of
    const std::optional<PixelSize> target = ModeTarget(param, source);
    if (!target)
        return std::nullopt;
    if (param.noEnlarge && (target->width > source.width || target->height > source.height))
        return std::nullopt;
    // The same size needs no resampling; the percentage keeps its call as it always had.
    if (param.resizeMode != ResizeMode::Percent && *target == source)
        return std::nullopt;
    return target;
}

}  // namespace engine
