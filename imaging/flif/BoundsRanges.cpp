/*
 * Intersects per-plane bounds with the parent's ranges: the static minimum and maximum take the
 * tighter side, and conditional ranges are clipped for planes 1 and 2.
 */
#include "BoundsRanges.h"

#include <algorithm>
#include <cstdlib>

namespace quill::flif {

int BoundsRanges::Min(int p) const { return std::max(parent_->Min(p), bounds_[p].first); }
int BoundsRanges::Max(int p) const { return std::min(parent_->Max(p), bounds_[p].second); }

void BoundsRanges::MinMax(int p, const int* pp, int& lo, int& hi) const {
    // Planes 0 and 3 and up take the bounds alone; if clipping planes 1–2 leaves lo above hi, the
    // bare bounds are returned instead of an empty range.
    if (p == 0 || p > 2) {
        lo = bounds_[p].first;
        hi = bounds_[p].second;
        return;
    }
    parent_->MinMax(p, pp, lo, hi);
    lo = std::max(lo, bounds_[p].first);
    hi = std::min(hi, bounds_[p].second);
    if (lo > hi) {
        lo = bounds_[p].first;
        hi = bounds_[p].second;
    }
}

}  // namespace quill::flif
