#include "ContextTreeBuilder.h"

namespace quill::flif {

ManiacTree ContextTreeBuilder::Build(const std::vector<Level>& levels) const {
    ManiacTree tree;
    if (!levels.empty()) Grow(tree, 0, ranges_, levels, 0, 0, levels[0].thresholds.size());
    return tree;
}

// Splits `node` on the thresholds [first, last) of `level`; below the last split of a level the
// next level starts over with all of its thresholds.
void ContextTreeBuilder::Grow(ManiacTree& tree, uint32_t node, PropertyRanges ranges, const std::vector<Level>& levels,
                              size_t level, size_t first, size_t last) const {
    const Level& lv = levels[level];
    auto [lo, hi] = ranges[lv.property];
    // Only thresholds that still divide the remaining range can be coded.
    while (first < last && lv.thresholds[first] < lo) ++first;
    while (last > first && lv.thresholds[last - 1] >= hi) --last;
    if (first >= last) {
        if (level + 1 < levels.size()) Grow(tree, node, ranges, levels, level + 1, 0, levels[level + 1].thresholds.size());
        return;
    }
    const size_t mid = first + (last - first) / 2;
    const int split = lv.thresholds[mid];
    const uint32_t child = tree.Split(node, lv.property, split, count_);
    PropertyRanges above = ranges, below = ranges;
    above[lv.property].first = split + 1;
    below[lv.property].second = split;
    Grow(tree, child, above, levels, level, mid + 1, last);
    Grow(tree, child + 1, below, levels, level, first, mid);
}

}  // namespace quill::flif
