#pragma once
// Colour buckets: for each plane, the values that really occur given the planes before it
// (plane 0 alone, plane 1 per value of plane 0, plane 2 per value of plane 0 and quarter of
// plane 1, alpha alone). Guesses snap to the nearest value that occurs.
#include <string>
#include <vector>

#include "ColorRanges.h"
#include "SymbolCoder.h"

namespace quill::flif {

struct ColorBucket {
    int min = 1;  // min > max: empty
    int max = 0;
    bool discrete = false;
    std::vector<int> values;  // sorted, when discrete

    bool Empty() const { return min > max; }
    bool Contains(int v) const;
    int Snap(int v) const;
    void Remove(int v);
};

class ColorBuckets : public DerivedRanges {
public:
    explicit ColorBuckets(RangesPtr parent);
    // Reads the buckets; false with `error` when the data is malformed.
    bool Load(DecodeIO& io, std::string& error);

    void MinMax(int p, const int* pp, int& lo, int& hi) const override;
    void Snap(int p, const int* pp, int& lo, int& hi, int& v) const override;

private:
    static constexpr int kQuarter = 4;
    const ColorBucket* Find(int p, const int* pp) const;
    bool Exists(int p, const int* lower, const int* upper) const;
    void UnionRange(int p, const int* lower, const int* upper, int& lo, int& hi) const;
    void LoadBucket(DecodeIO& io, ColorBucket& b, int p, const int* lower, const int* upper);

    int min0_, max0_, min1_, max1_;
    ColorBucket b0_, b3_;
    std::vector<ColorBucket> b1_;
    std::vector<std::vector<ColorBucket>> b2_;
    std::array<NzContext, 6> cx_;
};

}  // namespace quill::flif
