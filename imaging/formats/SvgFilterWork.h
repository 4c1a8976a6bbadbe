#pragma once
// Estimates the pixel work of an SVG's filters before librsvg renders it, so that a small file
// that asks for hours of filtering is refused up front. librsvg's filter surfaces are as large as
// the canvas, so each application of a filter (an element drawn with it, every <use> instance, every
// marker position, every mask or pattern drawn) costs up to the canvas pixels times the per-pixel
// work of its primitives. The estimate errs high: every value a stylesheet may give is counted.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace quill {

constexpr int kSvgMaxNesting = 512;  // elements and references the estimate follows within one another

struct SvgFilterWork {
    double pixelOps = 0;      // kernel elements applied to pixels, all filter applications together
    double applications = 0;  // filters applied, counting every instance
    bool tooDeep = false;     // nested deeper than kSvgMaxNesting
    bool tooComplex = false;  // reference cycles or stylesheets that take too long to follow
};

// `userScale` is canvas pixels per user unit of the root element. Nothing when the file does not
// parse as XML (the renderer reports its own error then).
std::optional<SvgFilterWork> EstimateSvgFilterWork(const uint8_t* data, size_t size, uint32_t width, uint32_t height,
                                                   double userScale);

}  // namespace quill
