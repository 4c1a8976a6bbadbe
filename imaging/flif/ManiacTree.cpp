/*
 * Reads, writes, grows and walks a MANIAC context tree kept as a flat node array plus a separate
 * array of leaf chances. Read and Write visit nodes depth-first with an explicit stack, coding per
 * node the property plus one, then the count and the split, and narrowing that property's range
 * for each child. Leaf descends the tree for each symbol and, once a node's count runs out, splits
 * it by copying its chances.
 */
#include "ManiacTree.h"

namespace quill::flif {

namespace {
constexpr int kMinCount = 1;
constexpr int kMaxCount = 512;

// A node still to be coded, with the property ranges left along its path.
struct Pending {
    uint32_t node;
    PropertyRanges ranges;
};
}  // namespace

bool ManiacTree::Read(RangeDecoder& rac, const PropertyRanges& ranges, std::string& error) {
    // A default chance table and three fresh contexts, one for each coded field, serve the whole
    // tree.
    const ChanceTable table;
    DecodeIO io(rac, table);
    NzContext cxProperty, cxCount, cxSplit;
    nodes_.assign(1, ManiacNode{});
    leaves_.assign(1, NzContext{});
    std::vector<Pending> stack{{0, ranges}};
    const int nprops = int(ranges.size());
    while (!stack.empty()) {
        Pending item = std::move(stack.back());
        stack.pop_back();
        if (rac.Overrun()) {
            error = "FLIF data truncated inside a MANIAC tree";
            return false;
        }
        // Zero codes a leaf, so p is -1 and the node keeps its default leaf state.
        const int p = CodeNz(io, cxProperty, 0, nprops) - 1;
        if (p < 0) continue;
        auto [lo, hi] = item.ranges[p];
        if (lo >= hi) {
            error = "invalid MANIAC tree: property " + std::to_string(p) + " has no range left to split (" + std::to_string(lo) +
                ".." + std::to_string(hi) + ")";
            return false;
        }
        if (nodes_.size() + 2 > kMaxNodes) {
            error = "MANIAC tree exceeds " + std::to_string(kMaxNodes) + " nodes";
            return false;
        }
        ManiacNode& n = nodes_[item.node];
        n.property = p;
        n.count = CodeGnz(io, cxCount, kMinCount, kMaxCount);
        // Split lies in lo..hi-1 so both children keep a non-empty range: lo 0, hi 10 and split 4
        // give the low child 0..4 and the other child 5..10.
        n.split = CodeGnz(io, cxSplit, lo, hi - 1);
        n.child = uint32_t(nodes_.size());
        const int split = n.split;
        const uint32_t child = n.child;
        nodes_.resize(nodes_.size() + 2);
        Pending low{child + 1, item.ranges};
        low.ranges[p].second = split;
        item.ranges[p].first = split + 1;
        item.node = child;
        // The "> split" child is pushed last, so it is coded first; Write keeps the same order.
        stack.push_back(std::move(low));
        stack.push_back(std::move(item));
    }
    return true;
}

void ManiacTree::Write(RangeEncoder& rac, const PropertyRanges& ranges) const {
    const ChanceTable table;
    EncodeIO io(rac, table);
    NzContext cxProperty, cxCount, cxSplit;
    std::vector<Pending> stack{{0, ranges}};
    const int nprops = int(ranges.size());
    while (!stack.empty()) {
        Pending item = std::move(stack.back());
        stack.pop_back();
        const ManiacNode& n = nodes_[item.node];
        CodeNz(io, cxProperty, 0, nprops, n.property + 1);
        if (n.property < 0) continue;
        auto [lo, hi] = item.ranges[n.property];
        CodeGnz(io, cxCount, kMinCount, kMaxCount, n.count);
        CodeGnz(io, cxSplit, lo, hi - 1, n.split);
        Pending low{n.child + 1, item.ranges};
        low.ranges[n.property].second = n.split;
        item.ranges[n.property].first = n.split + 1;
        item.node = n.child;
        stack.push_back(std::move(low));
        stack.push_back(std::move(item));
    }
}

uint32_t ManiacTree::Split(uint32_t node, int property, int split, int count) {
    const uint32_t child = uint32_t(nodes_.size());
    nodes_.resize(nodes_.size() + 2);
    ManiacNode& n = nodes_[node];
    n.property = property;
    n.split = split;
    n.count = count;
    n.child = child;
    return child;
}

// A node with a negative count is already split and routes by the property; a positive count is
// counted down and the node's own leaf is used; at zero the node splits on this visit. With count
// 2, two visits use the node's leaf and the third splits it.
NzContext& ManiacTree::Leaf(const int* properties) {
    uint32_t pos = 0;
    while (nodes_[pos].property >= 0) {
        ManiacNode& n = nodes_[pos];
        if (n.count < 0) {
            pos = properties[n.property] > n.split ? n.child : n.child + 1;
        } else if (n.count > 0) {
            --n.count;
            break;
        } else {
            // First visit after the count ran out: the node splits now.
            --n.count;
            leaves_.push_back(leaves_[n.leaf]);
            const uint32_t oldLeaf = n.leaf;
            const uint32_t newLeaf = uint32_t(leaves_.size() - 1);
            nodes_[n.child].leaf = oldLeaf;
            nodes_[n.child + 1].leaf = newLeaf;
            return leaves_[properties[n.property] > n.split ? oldLeaf : newLeaf];
        }
    }
    return leaves_[nodes_[pos].leaf];
}

}  // namespace quill::flif
