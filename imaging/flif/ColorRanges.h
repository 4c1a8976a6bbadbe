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

class StaticRanges : public ColorRanges {
public:
    StaticRanges(std::vector<int> mins, std::vector<int> maxs) : min_(std::move(mins)), max_(std::move(maxs)) {}
    int Planes() const override { return int(min_.size()); }
    int Min(int p) const override { return min_[p]; }
    int Max(int p) const override { return max_[p]; }

private:
    std::vector<int> min_, max_;
};

// Luma and the two chroma differences; the chroma ranges shrink towards the luma extremes.
class YCoCgRanges : public ColorRanges {
public:
    explicit YCoCgRanges(RangesPtr parent);
    int Planes() const override { return parent_->Planes(); }
    int Min(int p) const override;
    int Max(int p) const override;
    void MinMax(int p, const int* pp, int& lo, int& hi) const override;

private:
    RangesPtr parent_;
    int par_;
};

// Planes reordered; with `subtract`, planes 1 and 2 hold the difference to plane 0.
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

// Explicit per-plane bounds intersected with the ranges before.
class BoundsRanges : public ColorRanges {
public:
    BoundsRanges(RangesPtr parent, std::vector<std::pair<int, int>> bounds)
        : parent_(std::move(parent)), bounds_(std::move(bounds)) {}
    int Planes() const override { return parent_->Planes(); }
    int Min(int p) const override;
    int Max(int p) const override;
    void MinMax(int p, const int* pp, int& lo, int& hi) const override;

private:
    RangesPtr parent_;
    std::vector<std::pair<int, int>> bounds_;
};

// Animation ranges: always five planes; a missing alpha becomes the constant 1 and plane 4
// holds the frame lookback.
class LookbackRanges : public ColorRanges {
public:
    LookbackRanges(RangesPtr parent, int maxLookback) : parent_(std::move(parent)), maxLookback_(maxLookback) {}
    int Planes() const override { return 5; }
    int Min(int p) const override;
    int Max(int p) const override;
    void MinMax(int p, const int* pp, int& lo, int& hi) const override;
    void Snap(int p, const int* pp, int& lo, int& hi, int& v) const override;

private:
    RangesPtr parent_;
    int maxLookback_;
};

}  // namespace quill::flif
