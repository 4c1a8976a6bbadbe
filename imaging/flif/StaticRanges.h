#pragma once
// Ranges fixed per plane, as the image or a transform declares them.
#include <vector>

#include "ColorRanges.h"

namespace quill::flif {

class StaticRanges : public ColorRanges {
public:
    StaticRanges(std::vector<int> mins, std::vector<int> maxs)
        : min_(std::move(mins))
        , max_(std::move(maxs)) { }
    int Planes() const override { return int(min_.size()); }
    int Min(int p) const override { return min_[p]; }
    int Max(int p) const override { return max_[p]; }

private:
    std::vector<int> min_, max_;
};

}  // namespace quill::flif
