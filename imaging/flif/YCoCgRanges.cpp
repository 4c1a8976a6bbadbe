/*
 * Describes the ranges of planes after the YCoCg transform, based on the maxima of the parent's
 * first three planes. Planes past 2 pass straight through to the parent. MinMax narrows the chroma
 * ranges using the values already decoded for the pixel: pp[0] is luma, and pp[1] is Co when Cg is
 * coded.
 */
#include "YCoCgRanges.h"

#include <algorithm>
#include <cstdlib>

namespace quill::flif {

YCoCgRanges::YCoCgRanges(RangesPtr parent)
    : DerivedRanges(std::move(parent)) {
    // For 8-bit input (max 255): par_ = 64, luma is 0..255, and Co and Cg are −255..255.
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
    // Near black, Co widens with luma. With y = 0 it is −3..3.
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
    // A Co outside its range leaves lo above hi, an empty range.
    if (co < coLo || co > coHi) {
        lo = 8 * par;
        hi = -8 * par;
        return;
    }
    const int a = std::abs(co);
    // Near black, Cg depends on y and |Co|. With y = 0 and Co = 0 it is −1..1.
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

}  // namespace quill::flif
