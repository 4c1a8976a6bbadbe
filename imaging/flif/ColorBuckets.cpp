/*
 * Reads FLIF colour buckets over the parent ranges and answers range and snap queries from them.
 * Load sizes the tables from the parent's static ranges of planes 0 and 1. It then reads the
 * plane-0 bucket, one plane-1 bucket per plane-0 value, and one plane-2 bucket per plane-0 value
 * and quarter of plane 1 (skipped when plane 2 is constant), then alpha, and finally prunes
 * plane-1 values whose plane-2 bucket is empty. MinMax and Snap look up the bucket for the known
 * planes and fall back to the static range when that bucket is missing or empty.
 */
#include "ColorBuckets.h"

#include <algorithm>

namespace quill::flif {

namespace {
// The most values a discrete bucket may list, indexed by plane; plane-2 buckets list at most 5.
constexpr int kMaxPerBucket[4] = {255, 510, 5, 255};
constexpr int kMaxSpan = 1 << 10;  // buckets are only used for data of up to 10 bits
}  // namespace

// A continuous bucket holds every value in [min, max]; an empty one (min 1, max 0) contains
// nothing.
bool ColorBucket::Contains(int v) const {
    if (v < min || v > max) return false;
    return !discrete || std::binary_search(values.begin(), values.end(), v);
}

// Clamps to the bucket's ends, then moves the value to the nearest listed one; e.g. with values
// {2,5,9}, 7 ties and gives 5, while 8 gives 9.
int ColorBucket::Snap(int v) const {
    if (Empty()) return v;
    if (v <= min) return min;
    if (v >= max) return max;
    if (!discrete) return v;
    auto it = std::lower_bound(values.begin(), values.end(), v);
    // Here v lies below max, and max is the last listed value, so lower_bound always finds an
    // element.
    if (*it == v || it == values.begin()) return *it;
    const int above = *it, below = *(it - 1);
    return (above - v < v - below) ? above : below;  // the lower one on ties
}

// A continuous bucket shrinks at either end; removing an interior value turns it into a list of
// every value in range before erasing. Removing the last value empties the bucket.
void ColorBucket::Remove(int v) {
    if (v < min || v > max) return;
    if (!discrete) {
        if (min == max) {
            min = 1;
            max = 0;
            return;
        }
        if (v == min) {
            ++min;
            return;
        }
        if (v == max) {
            --max;
            return;
        }
        discrete = true;
        values.clear();
        for (int x = min; x <= max; ++x) values.push_back(x);
    }
    auto it = std::lower_bound(values.begin(), values.end(), v);
    if (it != values.end() && *it == v) values.erase(it);
    if (values.empty()) {
        min = 1;
        max = 0;
        discrete = false;
        return;
    }
    min = values.front();
    max = values.back();
}

ColorBuckets::ColorBuckets(RangesPtr parent)
    : DerivedRanges(std::move(parent)) {
    min0_ = parent_->Min(0);
    max0_ = parent_->Max(0);
    min1_ = parent_->Min(1);
    max1_ = parent_->Max(1);
}

// Returns null when the known plane values fall outside the tables, so callers then fall back to
// the static range.
const ColorBucket* ColorBuckets::Find(int p, const int* pp) const {
    if (p == 0) return &b0_;
    if (p == 3) return &b3_;
    const int i = pp[0] - min0_;
    if (i < 0 || i >= int(b1_.size())) return nullptr;
    if (p == 1) return &b1_[i];
    // Division truncates toward zero, so offsets from -3 to -1 would give quarter 0; the check of
    // pp[1] against min1_ rejects them.
    const int j = (pp[1] - min1_) / kQuarter;
    if (pp[1] < min1_ || j >= int(b2_[i].size())) return nullptr;
    return &b2_[i][j];
}

// True if any value from lower[p] to upper[p] lies in its bucket, with the other known plane held
// at its lower value.
bool ColorBuckets::Exists(int p, const int* lower, const int* upper) const {
    int pixel[2] = {lower[0], lower[1]};
    for (int v = lower[p]; v <= upper[p]; ++v) {
        pixel[p] = v;
        const ColorBucket* b = Find(p, pixel);
        if (b && b->Contains(v)) return true;
    }
    return false;
}

// Unions the parent's conditional ranges over the box: for plane 1 only over plane-0 values (plane
// 1 fixed at lower[1]), and for plane 2 over plane 0 and the quarter of plane 1. An empty union
// leaves lo 1 and hi 0.
void ColorBuckets::UnionRange(int p, const int* lower, const int* upper, int& lo, int& hi) const {
    if (p == 0 || p == 3) {
        lo = parent_->Min(p);
        hi = parent_->Max(p);
        return;
    }
    lo = 1;
    hi = 0;
    int pixel[2];
    const int last1 = p == 2 ? upper[1] : lower[1];
    for (pixel[0] = lower[0]; pixel[0] <= upper[0]; ++pixel[0]) {
        for (pixel[1] = lower[1]; pixel[1] <= last1; ++pixel[1]) {
            int a, b;
            parent_->MinMax(p, pixel, a, b);
            if (lo > hi) {
                lo = a;
                hi = b;
            } else {
                lo = std::min(lo, a);
                hi = std::max(hi, b);
            }
        }
    }
}

void ColorBuckets::LoadBucket(DecodeIO& io, ColorBucket& b, int p, const int* lower, const int* upper) {
    // For planes 0–2, when an earlier plane has no value in the box, nothing is read and the
    // bucket stays empty.
    if (p < 3)
        for (int q = 0; q < p; ++q)
            if (!Exists(q, lower, upper)) return;
    int lo, hi;
    UnionRange(p, lower, upper, lo, hi);
    if (CodeGnz(io, cx_[0], 0, 1) == 0) return;  // stays empty
    // Also taken when the union is empty, which makes the bucket the single value lo.
    if (lo >= hi) {
        b.min = b.max = lo;
        return;
    }
    b.min = CodeGnz(io, cx_[1], lo, hi);
    b.max = CodeGnz(io, cx_[2], b.min, hi);
    // A span of one or two values needs no list.
    if (b.max - b.min <= 1) return;
    b.discrete = CodeGnz(io, cx_[3], 0, 1) != 0;
    if (!b.discrete) return;
    // Example: min 10, max 20 and n 4 give interior values of at most 18 and then 19, each above
    // the one before, followed by 20.
    const int n = CodeGnz(io, cx_[4], 2, std::min(kMaxPerBucket[p], b.max - b.min));
    b.values.assign(1, b.min);
    for (int i = 1; i < n - 1; ++i) b.values.push_back(CodeGnz(io, cx_[5], b.values.back() + 1, b.max + 1 - n + i));
    b.values.push_back(b.max);
}

bool ColorBuckets::Load(DecodeIO& io, std::string& error) {
    // Rejects plane 0 spanning more than 1024 values, plane 1 spanning more than 4096, and empty
    // static ranges.
    if (max0_ - min0_ >= kMaxSpan || max1_ - min1_ >= 4 * kMaxSpan || min0_ > max0_ || min1_ > max1_) {
        error = "colour buckets on planes with ranges " + std::to_string(min0_) + ".." + std::to_string(max0_) + " and " +
            std::to_string(min1_) + ".." + std::to_string(max1_) + " are not supported";
        return false;
    }
    const int n0 = max0_ - min0_ + 1;
    // For example, plane 1 from -5 to 10 gives 15/4+1 = 4 quarters of 4 values.
    const int n1 = (max1_ - min1_) / kQuarter + 1;
    b1_.assign(n0, ColorBucket{});
    b2_.assign(n0, std::vector<ColorBucket>(n1));
    int lower[2] = {min0_, min1_};
    int upper[2] = {min0_, min1_ + kQuarter - 1};
    LoadBucket(io, b0_, 0, lower, upper);
    for (int i = 0; i < n0; ++i) {
        lower[0] = upper[0] = min0_ + i;
        LoadBucket(io, b1_[i], 1, lower, upper);
    }
    // When plane 2 is constant its buckets stay empty, so MinMax answers for plane 2 with the
    // static range.
    const bool withPlane2 = !parent_->Constant(2);
    if (withPlane2) {
        for (int i = 0; i < n0; ++i) {
            lower[0] = upper[0] = min0_ + i;
            for (int j = 0; j < n1; ++j) {
                lower[1] = min1_ + j * kQuarter;
                upper[1] = lower[1] + kQuarter - 1;
                LoadBucket(io, b2_[i][j], 2, lower, upper);
                // Checked after each plane-2 bucket, so truncated data stops the nested loop with
                // an error.
                if (io.Rac().Overrun()) {
                    error = "FLIF data truncated inside the colour buckets";
                    return false;
                }
            }
        }
    }
    // For plane 3, LoadBucket neither checks existence nor reads the box, so the values left in
    // lower and upper do not matter.
    if (parent_->Planes() > 3) LoadBucket(io, b3_, 3, lower, upper);
    if (withPlane2) {
        // Values of plane 1 whose plane-2 bucket is empty never occur.
        for (int i = 0; i < n0; ++i)
            for (int j = 0; j < n1; ++j)
                if (b2_[i][j].Empty())
                    for (int k = 0; k < kQuarter; ++k) b1_[i].Remove(min1_ + j * kQuarter + k);
    }
    return true;
}

void ColorBuckets::MinMax(int p, const int* pp, int& lo, int& hi) const {
    // Planes above 3 have no bucket and use the static range.
    const ColorBucket* b = p < 4 ? Find(p, pp) : nullptr;
    if (!b || b->Empty()) {
        lo = Min(p);
        hi = Max(p);
        return;
    }
    lo = b->min;
    hi = b->max;
}

void ColorBuckets::Snap(int p, const int* pp, int& lo, int& hi, int& v) const {
    const ColorBucket* b = p < 4 ? Find(p, pp) : nullptr;
    if (!b || b->Empty()) return ColorRanges::Snap(p, pp, lo, hi, v);
    lo = b->min;
    hi = b->max;
    v = b->Snap(v);
}

}  // namespace quill::flif
