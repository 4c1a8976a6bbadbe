#pragma once
// MANIAC context tree: inner nodes test one property against a split value; every leaf owns
// a set of adaptive chances. A node first gathers `count` symbols in its own leaf and only
// then splits, its "> split" child keeping the chances and the other child getting a copy.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "SymbolCoder.h"

namespace quill::flif {

struct ManiacNode {
    int property = -1;  // -1: leaf
    int count = 0;
    int split = 0;
    uint32_t child = 0;  // child: "> split", child + 1: "<= split"
    uint32_t leaf = 0;
};

using PropertyRanges = std::vector<std::pair<int, int>>;

class ManiacTree {
public:
    static constexpr size_t kMaxNodes = 1u << 20;

    ManiacTree()
        : nodes_(1) { }

    // Reads a tree whose properties lie in `ranges`. False with `error` on a malformed tree.
    bool Read(RangeDecoder& rac, const PropertyRanges& ranges, std::string& error);
    void Write(RangeEncoder& rac, const PropertyRanges& ranges) const;

    // Builds a tree from the outside (encoder): adds an inner node under leaf `node`,
    // returning the index of its first child.
    uint32_t Split(uint32_t node, int property, int split, int count);

    // Chances of the leaf that codes a symbol with these properties. Updates the counters.
    NzContext& Leaf(const int* properties);

private:
    std::vector<ManiacNode> nodes_;
    std::vector<NzContext> leaves_{1};
};

}  // namespace quill::flif
