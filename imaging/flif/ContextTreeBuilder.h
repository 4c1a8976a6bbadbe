#pragma once
// Builds the fixed MANIAC tree the encoder writes: nested binary searches over thresholds of
// the neighbour differences, so that flat and busy areas learn separate chances.
#include <vector>

#include "ManiacTree.h"

namespace quill::flif {

class ContextTreeBuilder {
public:
    // One level of nesting: split `property` at these thresholds (ascending).
    struct Level {
        int property;
        std::vector<int> thresholds;
    };

    ContextTreeBuilder(PropertyRanges ranges, int count)
        : ranges_(std::move(ranges))
        , count_(count) { }
    ManiacTree Build(const std::vector<Level>& levels) const;

private:
    void Grow(ManiacTree& tree, uint32_t node, PropertyRanges ranges, const std::vector<Level>& levels, size_t level,
              size_t first, size_t last) const;

    PropertyRanges ranges_;
    int count_;
};

}  // namespace quill::flif
