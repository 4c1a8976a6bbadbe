/*
 * Reads a plane permutation and a subtract flag and records the input ranges. Invert writes each
 * stored plane back to its original position, adding plane 0 back to stored planes 1 and 2 when
 * subtracting.
 */
#include "PermutePlanes.h"

#include <algorithm>

#include "PermuteRanges.h"

namespace quill::flif {

RangesPtr PermutePlanes::Load(DecodeIO& io, const RangesPtr& in, TransformContext&, std::string& error) {
    const int planes = in->Planes();
    if (planes < 3 || in->Min(0) < 0 || in->Min(1) < 0 || in->Min(2) < 0) {
        error = "plane permutation on planes it does not apply to";
        return nullptr;
    }
    NzContext cx;
    subtract_ = CodeNz(io, cx, 0, 1) != 0;
    std::vector<bool> seen(planes, false);
    perm_.resize(planes);
    for (int p = 0; p < planes; ++p) {
        perm_[p] = CodeNz(io, cx, 0, planes - 1);
        // Rejecting repeats makes perm_ a full permutation of the planes.
        if (seen[perm_[p]]) {
            error = "plane permutation names plane " + std::to_string(perm_[p]) + " twice";
            return nullptr;
        }
        seen[perm_[p]] = true;
    }
    for (int p = 0; p < planes; ++p) {
        min_.push_back(in->Min(p));
        max_.push_back(in->Max(p));
    }
    return std::make_shared<PermuteRanges>(in, perm_, subtract_);
}

void PermutePlanes::Invert(FlifFrame& frame) const {
    // Reads come from a copy because the destination planes overlap the sources.
    std::vector<FlifPlane> planes = frame.planes;
    const size_t n = planes[0].samples.size();
    for (size_t p = 0; p < perm_.size(); ++p) {
        auto& dst = frame.planes[perm_[p]].samples;
        const auto& src = planes[p].samples;
        for (size_t i = 0; i < n; ++i) {
            int v = src[i];
            if (subtract_ && (p == 1 || p == 2)) v += planes[0].samples[i];
            // Results are clamped into the original plane's range: perm {1,0,2} writes stored
            // plane 0 into plane 1, clamped to plane 1's bounds.
            dst[i] = std::clamp(v, min_[perm_[p]], max_[perm_[p]]);
        }
    }
}

}  // namespace quill::flif
