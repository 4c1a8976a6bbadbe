/*
 * Declares the ranges left by the bounds transform, with one lower/upper pair per plane applied
 * over the parent's ranges.
 */
#pragma once
// Explicit per-plane bounds intersected with the ranges before.
#include <vector>

#include "ColorRanges.h"

namespace quill::flif {

class BoundsRanges : public DerivedRanges {
public:
    BoundsRanges(RangesPtr parent, std::vector<std::pair<int, int>> bounds)
        : DerivedRanges(std::move(parent))
        , bounds_(std::move(bounds)) { }
    int Min(int p) const override;
    int Max(int p) const override;
    void MinMax(int p, const int* pp, int& lo, int& hi) const override;

private:
    // Indexed directly by plane number, so it needs a pair for every plane that is queried.
    std::vector<std::pair<int, int>> bounds_;
};

}  // namespace quill::flif
