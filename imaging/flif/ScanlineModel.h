#pragma once
// Prediction and context properties of non-interlaced coding, shared by decoder and encoder.
#include <cstdint>
#include <utility>

#include "ColorRanges.h"
#include "FlifFrame.h"
#include "ManiacTree.h"

namespace quill::flif {

constexpr int kMaxProperties = 16;

inline int Median3(int a, int b, int c) {
    if (a > b) std::swap(a, b);
    return c <= a ? a : (c >= b ? b : c);
}

class ScanlineModel {
public:
    // Property ranges of the tree of plane p.
    static PropertyRanges Ranges(const ColorRanges& ranges, int p);
    // Fills `props`, returns the snapped guess for plane p at (r, c) and its range [lo, hi].
    static int Predict(const ColorRanges& ranges, const FlifFrame& f, int p, uint32_t r, uint32_t c, int* props, int& lo,
                       int& hi);
    // Guess for a pixel that is not coded (transparent with alpha_zero).
    static int PredictInvisible(const FlifPlane& plane, uint32_t r, uint32_t c, int grey);
};

}  // namespace quill::flif
