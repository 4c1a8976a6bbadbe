#pragma once
// Planes reordered; with `subtract`, planes 1 and 2 hold the difference to plane 0.
#include <vector>

#include "ColorRanges.h"

namespace quill::flif {

class PermuteRanges : public ColorRanges {
public:
    PermuteRanges(RangesPtr parent, std::vector<int> perm, bool subtract)
        : parent_(std::move(parent)), perm_(std::move(perm)), subtract_(subtract) {}
    int Planes() const override { return parent_->Planes(); }
    int Min(int p) const override;
    int Max(int p) const override;
    void MinMax(int p, const int* pp, int& lo, int& hi) const override;

private:
    RangesPtr parent_;
    std::vector<int> perm_;
    bool subtract_;
};

}  // namespace quill::flif
