#pragma once
// Animation ranges: always five planes; a missing alpha becomes the constant 1 and plane 4
// holds the frame lookback.
#include <vector>

#include "ColorRanges.h"

namespace quill::flif {

class LookbackRanges : public DerivedRanges {
public:
    LookbackRanges(RangesPtr parent, int maxLookback)
        : DerivedRanges(std::move(parent))
        , maxLookback_(maxLookback) { }
    int Planes() const override { return 5; }
    int Min(int p) const override;
    int Max(int p) const override;
    void MinMax(int p, const int* pp, int& lo, int& hi) const override;
    void Snap(int p, const int* pp, int& lo, int& hi, int& v) const override;

private:
    int maxLookback_;
};

}  // namespace quill::flif
