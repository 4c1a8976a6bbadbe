/*
 * Predicts each sample of a plane in scan order and builds the property vector that selects a
 * context for it. Ranges declares the ranges of those properties in the same order that Predict
 * fills them. Predict takes neighbours from the already decoded part of the frame, and
 * PredictInvisible does the same for samples that are not coded. The property order is: earlier
 * planes (only for planes 0 to 2), the alpha plane when there are more than three planes, the
 * guess, the predictor choice, and then five neighbour differences.
 */
#include "ScanlineModel.h"

namespace quill::flif {

PropertyRanges ScanlineModel::Ranges(const ColorRanges& ranges, int p) {
    PropertyRanges pr;
    if (p < 3) {
        for (int q = 0; q < p; ++q) pr.emplace_back(ranges.Min(q), ranges.Max(q));
        if (ranges.Planes() > 3) pr.emplace_back(ranges.Min(3), ranges.Max(3));
    }
    const int lo = ranges.Min(p), hi = ranges.Max(p);
    pr.emplace_back(lo, hi);
    // Range of the predictor choice that Predict stores: 0 for the gradient, 1 for left, 2 for
    // top.
    pr.emplace_back(0, 2);
    // Each of the five differences lies between two values in [lo, hi], so it is bounded by ±(hi −
    // lo).
    for (int i = 0; i < 5; ++i) pr.emplace_back(lo - hi, hi - lo);
    return pr;
}

int ScanlineModel::Predict(const ColorRanges& ranges, const FlifFrame& f, int p, uint32_t r, uint32_t c, int* props, int& lo,
                           int& hi) {
    int n = 0;
    if (p < 3) {
        for (int q = 0; q < p; ++q) props[n++] = f.planes[q].Get(r, c);
        if (ranges.Planes() > 3) props[n++] = f.planes[3].Get(r, c);
    }
    const FlifPlane& pl = f.planes[p];
    const uint32_t width = pl.width;
    // On column 0 the pixel above stands in for the left one, and the very first pixel falls back
    // to the plane's minimum. Top and top-left fall back in the same way, so every neighbour is
    // defined.
    const int left = c > 0 ? pl.Get(r, c - 1) : (r > 0 ? pl.Get(r - 1, c) : ranges.Min(p));
    const int top = r > 0 ? pl.Get(r - 1, c) : left;
    const int topLeft = (r > 0 && c > 0) ? pl.Get(r - 1, c - 1) : top;
    const int gradient = left + top - topLeft;
    // Median of gradient, left and top. For example, left 10, top 20 and top-left 5 give gradient
    // 25 and a guess of 20.
    int guess = Median3(gradient, left, top);
    // At this point props holds only the earlier planes' values, which are what plane-dependent
    // ranges read. The guess, lo and hi are passed by reference and may change.
    ranges.Snap(p, props, lo, hi, guess);
    // Computed after snapping, so a guess that matches none of the three candidates counts as 0.
    const int which = guess == gradient ? 0 : guess == left ? 1 : guess == top ? 2 : 0;
    props[n++] = guess;
    props[n++] = which;
    const bool inside = r > 0 && c > 0;
    props[n++] = inside ? left - topLeft : 0;
    props[n++] = inside ? topLeft - top : 0;
    // The top-right neighbour exists only when c + 1 < width.
    props[n++] = (r > 0 && c + 1 < width) ? top - pl.Get(r - 1, c + 1) : 0;
    props[n++] = r > 1 ? pl.Get(r - 2, c) - top : 0;
    props[n++] = c > 1 ? pl.Get(r, c - 2) - left : 0;
    return guess;
}

int ScanlineModel::PredictInvisible(const FlifPlane& pl, uint32_t r, uint32_t c, int grey) {
    // Uses the same neighbours and median as Predict, but falls back to `grey` and does no
    // snapping and fills no properties.
    const int left = c > 0 ? pl.Get(r, c - 1) : (r > 0 ? pl.Get(r - 1, c) : grey);
    const int top = r > 0 ? pl.Get(r - 1, c) : left;
    const int topLeft = (r > 0 && c > 0) ? pl.Get(r - 1, c - 1) : top;
    return Median3(left + top - topLeft, left, top);
}

}  // namespace quill::flif
