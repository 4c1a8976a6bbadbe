#pragma once
// The value ranges of the planes as the transforms leave them. Each transform wraps the ranges
// before it; the pixel coder asks for a plane's static range (min/max), its range given the
// planes already known at the pixel (MinMax, `pp` = values of planes 0 and 1), and snaps its
// guesses into that range.
#include <array>
#include <memory>
#include <vector>

namespace quill::flif {

class ColorRanges {
public:
    virtual ~ColorRanges() = default;
    virtual int Planes() const = 0;
    virtual int Min(int p) const = 0;
    virtual int Max(int p) const = 0;
    virtual void MinMax(int p, const int* pp, int& lo, int& hi) const {
        lo = Min(p);
        hi = Max(p);
    }
    virtual void Snap(int p, const int* pp, int& lo, int& hi, int& v) const {
        MinMax(p, pp, lo, hi);
        if (lo > hi) hi = lo;
        v = v < lo ? lo : (v > hi ? hi : v);
    }
    bool Constant(int p) const { return Min(p) >= Max(p); }
};

using RangesPtr = std::shared_ptr<const ColorRanges>;

// The ranges a transform derives from the ranges before it: by default the same planes and
// bounds, which each transform then narrows or reorders.
class DerivedRanges : public ColorRanges {
public:
    explicit DerivedRanges(RangesPtr parent)
        : parent_(std::move(parent)) { }
    int Planes() const override { return parent_->Planes(); }
    int Min(int p) const override { return parent_->Min(p); }
    int Max(int p) const override { return parent_->Max(p); }

protected:
    RangesPtr parent_;
};

}  // namespace quill::flif
