/*
 * Computes the plane ranges left by the YCoCg, permutation, bounds and lookback transforms, each
 * querying the ranges before it. YCoCgRanges derives luma-dependent chroma ranges from the largest
 * parent maximum of planes 0–2. PermuteRanges reorders planes and, when subtracting, offsets
 * planes 1 and 2 by plane 0. LookbackRanges supplies planes the parent lacks.
 */
#include "ColorRanges.h"

#include <algorithm>
#include <cstdlib>

namespace quill::flif {

YCoCgRanges::YCoCgRanges(RangesPtr parent) : parent_(std::move(parent)) {
    // For example, a parent maximum of 255 gives par_ 64, so Y runs from 0 to 255 and Co and Cg
    // from -255 to 255.
    par_ = std::max({parent_->Max(0), parent_->Max(1), parent_->Max(2)}) / 4 + 1;
}

int YCoCgRanges::Min(int p) const {
    if (p == 0) return 0;
    if (p < 3) return -4 * par_ + 1;
    return parent_->Min(p);
}

int YCoCgRanges::Max(int p) const {
    if (p < 3) return 4 * par_ - 1;
    return parent_->Max(p);
}

void YCoCgRanges::MinMax(int p, const int* pp, int& lo, int& hi) const {
    const int par = par_;
    if (p == 0 || p > 2) {
        lo = Min(p);
        hi = Max(p);
        return;
    }
    const int y = pp[0];
    int coLo, coHi;
    // The Co range widens with Y at the dark end and narrows at the bright end; with par 64, Y 10
    // gives -43..43 and Y 250 gives -20..20.
    if (y < par - 1) {
        coLo = -3 - 4 * y;
        coHi = 3 + 4 * y;
    } else if (y >= 3 * par) {
        coLo = 4 * (1 + y - 4 * par);
        coHi = 4 * par - 4 * (1 + y - 3 * par);
    } else {
        coLo = -4 * par + 1;
        coHi = 4 * par - 1;
    }
    if (p == 1) {
        lo = coLo;
        hi = coHi;
        return;
    }
    const int co = pp[1];
    // A Co outside the range allowed for this Y yields an empty range, with lo 8*par lying above
    // hi -8*par.
    if (co < coLo || co > coHi) {
        lo = 8 * par;
        hi = -8 * par;
        return;
    }
    const int a = std::abs(co);
    if (y < par - 1) {
        lo = -(2 * y + 1);
        hi = 1 + 2 * y - 2 * (a / 2);
    } else if (y >= 3 * par) {
        lo = -(2 * (4 * par - 1 - y) - 2 * ((1 + a) / 2));
        hi = 2 * (4 * par - 1 - y);
    } else {
        lo = -std::min(2 * par - 1 + 2 * (y - par + 1), 2 * par + 2 * (3 * par - 1 - y) - 2 * ((1 + a) / 2));
        hi = -std::max(-4 * par + 2 * (1 + y - 2 * par), -2 * par - 2 * (y - par) - 1 + 2 * (a / 2));
    }
}

int PermuteRanges::Min(int p) const {
    // When subtracting, planes 1 and 2 hold the permuted plane minus plane 0, so the minimum
    // subtracts plane 0's maximum.
    if (subtract_ && (p == 1 || p == 2)) return parent_->Min(perm_[p]) - parent_->Max(perm_[0]);
    return parent_->Min(perm_[p]);
}

int PermuteRanges::Max(int p) const {
    if (subtract_ && (p == 1 || p == 2)) return parent_->Max(perm_[p]) - parent_->Min(perm_[0]);
    return parent_->Max(perm_[p]);
}

void PermuteRanges::MinMax(int p, const int* pp, int& lo, int& hi) const {
    if (subtract_ && (p == 1 || p == 2)) {
        // Once plane 0's value is known, the range is the permuted plane's static range shifted
        // down by exactly that value.
        lo = parent_->Min(perm_[p]) - pp[0];
        hi = parent_->Max(perm_[p]) - pp[0];
        return;
    }
    lo = Min(p);
    hi = Max(p);
}

int BoundsRanges::Min(int p) const { return std::max(parent_->Min(p), bounds_[p].first); }
int BoundsRanges::Max(int p) const { return std::min(parent_->Max(p), bounds_[p].second); }

void BoundsRanges::MinMax(int p, const int* pp, int& lo, int& hi) const {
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

int LookbackRanges::Min(int p) const {
    if (p < parent_->Planes()) return parent_->Min(p);
    return p == 3 ? 1 : 0;  // missing colour planes are 0, a missing alpha is opaque
}

int LookbackRanges::Max(int p) const {
    if (p < parent_->Planes()) return parent_->Max(p);
    // Plane 4 holds the lookback, ranging from 0 to maxLookback_; any other missing plane is fixed
    // at 0.
    return p == 3 ? 1 : p == 4 ? maxLookback_ : 0;
}

void LookbackRanges::MinMax(int p, const int* pp, int& lo, int& hi) const {
    // Planes the parent has keep its conditional ranges; the rest use their fixed ones.
    if (p < parent_->Planes()) return parent_->MinMax(p, pp, lo, hi);
    lo = Min(p);
    hi = Max(p);
}

void LookbackRanges::Snap(int p, const int* pp, int& lo, int& hi, int& v) const {
    if (p < parent_->Planes()) return parent_->Snap(p, pp, lo, hi, v);
    ColorRanges::Snap(p, pp, lo, hi, v);
}

}  // namespace quill::flif
