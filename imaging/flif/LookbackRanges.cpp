/*
 * Extends a parent's ranges to five planes; parent planes pass straight through and the extra
 * planes get fixed bounds.
 */
#include "LookbackRanges.h"

#include <algorithm>
#include <cstdlib>

namespace quill::flif {

int LookbackRanges::Min(int p) const {
    if (p < parent_->Planes()) return parent_->Min(p);
    return p == 3 ? 1 : 0;  // missing colour planes are 0, a missing alpha is opaque
}

int LookbackRanges::Max(int p) const {
    if (p < parent_->Planes()) return parent_->Max(p);
    // With maxLookback 3, plane 4 spans 0..3, a missing alpha spans 1..1 and missing colour planes
    // span 0..0.
    return p == 3 ? 1 : p == 4 ? maxLookback_ : 0;
}

void LookbackRanges::MinMax(int p, const int* pp, int& lo, int& hi) const {
    if (p < parent_->Planes()) return parent_->MinMax(p, pp, lo, hi);
    lo = Min(p);
    hi = Max(p);
}

void LookbackRanges::Snap(int p, const int* pp, int& lo, int& hi, int& v) const {
    if (p < parent_->Planes()) return parent_->Snap(p, pp, lo, hi, v);
    ColorRanges::Snap(p, pp, lo, hi, v);
}

}  // namespace quill::flif
