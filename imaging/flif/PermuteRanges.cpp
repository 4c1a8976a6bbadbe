/*
 * Gives the ranges of permuted planes from the parent plane each one maps to.
 */
#include "PermuteRanges.h"

#include <algorithm>
#include <cstdlib>

namespace quill::flif {

int PermuteRanges::Min(int p) const {
    // With parent planes of 0..255, a difference plane spans -255..255.
    if (subtract_ && (p == 1 || p == 2)) return parent_->Min(perm_[p]) - parent_->Max(perm_[0]);
    return parent_->Min(perm_[p]);
}

int PermuteRanges::Max(int p) const {
    if (subtract_ && (p == 1 || p == 2)) return parent_->Max(perm_[p]) - parent_->Min(perm_[0]);
    return parent_->Max(perm_[p]);
}

void PermuteRanges::MinMax(int p, const int* pp, int& lo, int& hi) const {
    if (subtract_ && (p == 1 || p == 2)) {
        // Knowing the actual plane 0 value narrows the difference: a value of 100 gives -100..155.
        lo = parent_->Min(perm_[p]) - pp[0];
        hi = parent_->Max(perm_[p]) - pp[0];
        return;
    }
    lo = Min(p);
    hi = Max(p);
}

}  // namespace quill::flif
