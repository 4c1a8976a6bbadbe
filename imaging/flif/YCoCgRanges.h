#pragma once
// Luma and the two chroma differences; the chroma ranges shrink towards the luma extremes.
#include <vector>

#include "ColorRanges.h"

namespace quill::flif {

class YCoCgRanges : public DerivedRanges {
public:
    explicit YCoCgRanges(RangesPtr parent);
    int Min(int p) const override;
    int Max(int p) const override;
    void MinMax(int p, const int* pp, int& lo, int& hi) const override;

private:
    int par_;
};

}  // namespace quill::flif
