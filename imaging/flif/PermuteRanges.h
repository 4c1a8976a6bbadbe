#pragma once
// Planes reordered; with `subtract`, planes 1 and 2 hold the difference to plane 0.
#include <vector>

#include "ColorRanges.h"

namespace quill::flif {

class PermuteRanges : public DerivedRanges {
public:
    PermuteRanges(RangesPtr parent, std::vector<int> perm, bool subtract)
        : DerivedRanges(std::move(parent))
        , perm_(std::move(perm))
        , subtract_(subtract) { }
    int Min(int p) const override;
    int Max(int p) const override;
    void MinMax(int p, const int* pp, int& lo, int& hi) const override;

private:
    std::vector<int> perm_;
    bool subtract_;
};

}  // namespace quill::flif
