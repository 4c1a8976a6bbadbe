/*
 * Undoes the YCoCg transform. Load checks that the planes fit and records their maxima, and Invert
 * later clamps the restored R, G and B to those maxima. Load must therefore run before Invert.
 */
#include "YCoCgTransform.h"

#include <algorithm>

#include "YCoCgRanges.h"

namespace quill::flif {

RangesPtr YCoCgTransform::Load(DecodeIO&, const RangesPtr& in, TransformContext&, std::string& error) {
    // Needs at least three planes, and none of the first three may have negative values.
    if (in->Planes() < 3 || in->Min(0) < 0 || in->Min(1) < 0 || in->Min(2) < 0) {
        error = "YCoCg transform on planes it does not apply to";
        return nullptr;
    }
    // Kept for Invert, which clamps to these per-plane maxima.
    for (int p = 0; p < 3; ++p) max_[p] = in->Max(p);
    return std::make_shared<YCoCgRanges>(in);
}

void YCoCgTransform::Invert(FlifFrame& frame) const {
    auto& Y = frame.planes[0].samples;
    auto& Co = frame.planes[1].samples;
    auto& Cg = frame.planes[2].samples;
    for (size_t i = 0; i < Y.size(); ++i) {
        const int y = Y[i], co = Co[i], cg = Cg[i];
        // Both shifts are arithmetic and round towards minus infinity. With y = 100, co = 0 and cg
        // = 2: g = 101, b = 99 and r = 99.
        const int g = y - ((-cg) >> 1);
        const int b = y + ((1 - cg) >> 1) - (co >> 1);
        // B has to be computed first because R is derived from it.
        const int r = co + b;
        // The planes are reused in place, so plane 0 ends up holding R, plane 1 G, and plane 2 B.
        Y[i] = std::clamp(r, 0, max_[0]);
        Co[i] = std::clamp(g, 0, max_[1]);
        Cg[i] = std::clamp(b, 0, max_[2]);
    }
}

}  // namespace quill::flif
