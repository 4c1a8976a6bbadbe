/*
 * Reads, for each plane, a lower bound within the incoming range and then an upper bound no lower
 * than it, and wraps the incoming ranges in a BoundsRanges holding these pairs.
 */
#include "Bounds.h"

#include <algorithm>

#include "BoundsRanges.h"

namespace quill::flif {

RangesPtr Bounds::Load(DecodeIO& io, const RangesPtr& in, TransformContext&, std::string& error) {
    NzContext cx;
    std::vector<std::pair<int, int>> bounds;
    for (int p = 0; p < in->Planes(); ++p) {
        const int lo = CodeGnz(io, cx, in->Min(p), in->Max(p));
        const int hi = CodeGnz(io, cx, lo, in->Max(p));
        bounds.emplace_back(lo, hi);
    }
    return std::make_shared<BoundsRanges>(in, bounds);
}

}  // namespace quill::flif
