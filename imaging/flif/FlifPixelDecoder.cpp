/*
 * Fills the preallocated planes of all frames from the range-coded pixel data, sharing rac_,
 * table_, ranges_, ctx_ and frames_ across its methods. In scanline order it reads one tree per
 * varying plane and then, for each plane in kScanlineOrder, each row and then each frame, it
 * decodes pixels with ScanlineModel. In interlaced order it reads the top-left pixel raw, runs a
 * first pass over the coarse zoom levels with default trees, reads the trees, and then runs a
 * second pass down to level 0. In both orders the same three cases apply. Repeated frames copy an
 * earlier frame. Pixels outside a row's shaped span are copied from the previous frame or
 * predicted when hidden. Plane 4 can point a pixel at an earlier frame to copy.
 */
#include "FlifPixelDecoder.h"

#include <algorithm>

#include "ScanlineModel.h"

namespace quill::flif {

namespace {
// Plane 4 first, then alpha, then 0, 1 and 2, as the encoder writes them. Indices at or above the
// plane count are skipped.
constexpr int kScanlineOrder[] = {4, 3, 0, 1, 2};
// Predictor indices run 0..2. A predictor coded as −1 in Pass means it is read anew for each
// level.
constexpr int kMaxPredictor = 2;

// At zoom level z the grid step is 2^ceil(z/2) rows by 2^floor(z/2) columns. For example, z=3
// gives rows every 4 pixels and columns every 2, and z=0 is the full image.
int ZoomRowStep(int z) { return 1 << ((z + 1) / 2); }
int ZoomColStep(int z) { return 1 << (z / 2); }
}  // namespace

// Reports truncation before cancellation, each with its own message.
bool FlifPixelDecoder::Check(int64_t done, int64_t total, std::string& error) {
    if (rac_.Overrun()) {
        error = "FLIF data truncated in the pixel data";
        return false;
    }
    if (progress_ && !progress_->Report("Load/Image", done, total)) {
        error = "cancelled";
        return false;
    }
    return true;
}

// Builds one tree per varying plane; constant planes keep a default tree. Interlaced trees use the
// level property layout and scanline trees use ScanlineModel's. On failure the plane number is
// appended to the error.
bool FlifPixelDecoder::ReadTrees(std::vector<ManiacTree>& trees, bool interlaced, std::string& error) {
    trees.assign(ranges_->Planes(), ManiacTree{});
    for (int p = 0; p < ranges_->Planes(); ++p) {
        if (ranges_->Constant(p)) continue;
        const PropertyRanges pr = interlaced ? LevelRanges(p) : ScanlineModel::Ranges(*ranges_, p);
        if (!trees[p].Read(rac_, pr, error)) {
            error += " (plane " + std::to_string(p) + ")";
            return false;
        }
    }
    return true;
}

// ---- scanline order ----

void FlifPixelDecoder::FillOutsideScanline(int fr, int p, uint32_t r, uint32_t c) {
    FlifFrame& f = frames_[fr];
    // Plane 4 is not filled outside the shaped span.
    if (p == 4) return;
    // Hidden colour pixels are predicted from their neighbours. All other pixels copy the same
    // position from the previous frame.
    if (ctx_.alphaZero && p < 3 && f.planes[3].Get(r, c) == 0) {
        // The midpoint of the plane's range is the fallback; for example, 0..255 gives 127.
        const int grey = (ranges_->Min(p) + ranges_->Max(p)) / 2;
        f.planes[p].Set(r, c, ScanlineModel::PredictInvisible(f.planes[p], r, c, grey));
    } else {
        f.planes[p].Set(r, c, frames_[fr - 1].planes[p].Get(r, c));
    }
}

// Checks the cases in order. A hidden pixel is predicted without reading bits. A lookback value k
// in 1..fr copies from frame fr−k. Otherwise the value is predicted and coded. Capping plane 4's
// hi at fr keeps lookback from reaching before frame 0.
int FlifPixelDecoder::DecodePixelScanline(ManiacTree& tree, int fr, int p, uint32_t r, uint32_t c) {
    FlifFrame& f = frames_[fr];
    if (ctx_.alphaZero && p < 3 && f.planes[3].Get(r, c) == 0) {
        const int grey = (ranges_->Min(p) + ranges_->Max(p)) / 2;
        return ScanlineModel::PredictInvisible(f.planes[p], r, c, grey);
    }
    if (ctx_.maxLookback > 0 && p < 4) {
        const int k = f.planes[4].Get(r, c);
        if (k > 0 && k <= fr) return frames_[fr - k].planes[p].Get(r, c);
    }
    int props[kMaxProperties];
    int lo, hi;
    const int guess = ScanlineModel::Predict(*ranges_, f, p, r, c, props, lo, hi);
    if (p == 4 && hi > fr) hi = fr;
    if (lo == hi) return lo;
    DecodeIO io(rac_, table_);
    // The residual is decoded in lo−guess..hi−guess and then shifted back. For example, guess 100
    // with 0..255 reads a residual in −100..155.
    return CodeGnz(io, tree.Leaf(props), lo - guess, hi - guess) + guess;
}

// Frames are handled inside each row, so when a later frame copies or looks back, the same row of
// the earlier frames is already done.
bool FlifPixelDecoder::DecodeScanlines(std::string& error) {
    std::vector<ManiacTree> trees;
    if (!ReadTrees(trees, false, error)) return false;
    const int planes = ranges_->Planes();
    const uint32_t width = ctx_.width, height = ctx_.height;
    const int64_t total = int64_t(planes) * height;
    int64_t done = 0;
    for (int p : kScanlineOrder) {
        if (p >= planes) continue;
        if (ranges_->Constant(p)) {
            done += height;
            continue;
        }
        for (uint32_t r = 0; r < height; ++r, ++done) {
            if (!Check(done, total, error)) return false;
            for (int fr = 0; fr < int(frames_.size()); ++fr) {
                FlifFrame& f = frames_[fr];
                // A repeated frame copies the whole row of this plane from the frame it repeats.
                if (f.seenBefore >= 0) {
                    for (uint32_t c = 0; c < width; ++c) f.planes[p].Set(r, c, frames_[f.seenBefore].planes[p].Get(r, c));
                    continue;
                }
                uint32_t begin = 0, end = width;
                if (Shaped(fr)) {
                    // The shaped span is clamped to the width, with end never below begin.
                    begin = std::min(ctx_.begin[fr][r], width);
                    end = std::min(std::max(ctx_.end[fr][r], begin), width);
                }
                for (uint32_t c = 0; c < begin; ++c) FillOutsideScanline(fr, p, r, c);
                for (uint32_t c = begin; c < end; ++c) f.planes[p].Set(r, c, DecodePixelScanline(trees[p], fr, p, r, c));
                for (uint32_t c = end; c < width; ++c) FillOutsideScanline(fr, p, r, c);
            }
        }
    }
    // Last check for truncation, and a final progress report at 100%.
    return Check(total, total, error);
}

// ---- interlaced order ----

PropertyRanges FlifPixelDecoder::LevelRanges(int p) const {
    // The layout must match PredictLevel's order. Colour planes start with the earlier planes and
    // then alpha if present. Next come the predictor choice (0..2), then the luma difference for
    // planes 1 and 2, then four differences, then the guess, and, except for plane 2, two
    // second-order differences. Every difference spans lo−hi..hi−lo.
    const ColorRanges& rg = *ranges_;
    PropertyRanges pr;
    if (p < 3) {
        for (int q = 0; q < p; ++q) pr.emplace_back(rg.Min(q), rg.Max(q));
        if (rg.Planes() > 3) pr.emplace_back(rg.Min(3), rg.Max(3));
    }
    pr.emplace_back(0, 2);
    if (p == 1 || p == 2) pr.emplace_back(rg.Min(0) - rg.Max(0), rg.Max(0) - rg.Min(0));
    const int lo = rg.Min(p), hi = rg.Max(p);
    for (int i = 0; i < 4; ++i) pr.emplace_back(lo - hi, hi - lo);
    pr.emplace_back(lo, hi);
    if (p != 2)
        for (int i = 0; i < 2; ++i) pr.emplace_back(lo - hi, hi - lo);
    return pr;
}

// r and c are level coordinates, and V scales them to full resolution. Even levels code pixels
// between known rows above and below; odd levels code pixels between known columns left and right.
// Missing neighbours at the edges fall back to known ones. The predictor-choice property records
// which candidate the median picked. For example, top 10, bottom 20, left 14, topLeft 12 and
// bottomLeft 16 give avg 15, g1 12 and g2 18, so the median 15 yields 0.
int FlifPixelDecoder::PredictLevel(int fr, int p, int z, uint32_t r, uint32_t c, int predictor, int* props, int& lo,
                                   int& hi) const {
    const FlifFrame& f = frames_[fr];
    const uint32_t rs = ZoomRowStep(z), cs = ZoomColStep(z);
    const uint32_t rows = 1 + (ctx_.height - 1) / rs, cols = 1 + (ctx_.width - 1) / cs;
    auto V = [&](int q, uint32_t rr, uint32_t cc) { return f.planes[q].Get(rr * rs, cc * cs); };
    int n = 0;
    if (p < 3) {
        for (int q = 0; q < p; ++q) props[n++] = V(q, r, c);
        if (ranges_->Planes() > 3) props[n++] = V(3, r, c);
    }
    int guess, d0, d1, d2, d3, left, top;
    if (z % 2 == 0) {  // odd rows: the rows above and below are known
        top = V(p, r - 1, c);
        left = c > 0 ? V(p, r, c - 1) : top;
        const int topLeft = c > 0 ? V(p, r - 1, c - 1) : top;
        const int topRight = c + 1 < cols ? V(p, r - 1, c + 1) : top;
        const int bottom = r + 1 < rows ? V(p, r + 1, c) : left;
        const int bottomLeft = (r + 1 < rows && c > 0) ? V(p, r + 1, c - 1) : left;
        const int bottomRight = (r + 1 < rows && c + 1 < cols) ? V(p, r + 1, c + 1) : bottom;
        const int avg = (top + bottom) >> 1;
        const int g1 = left + top - topLeft, g2 = left + bottom - bottomLeft;
        const int med = Median3(avg, g1, g2);
        props[n++] = med == avg ? 0 : med == g1 ? 1 : 2;
        // For chroma planes: the plane-0 value minus the mean of its two neighbours along the
        // coded direction.
        if (p == 1 || p == 2) props[n++] = V(0, r, c) - ((V(0, r - 1, c) + V(0, r + 1 < rows ? r + 1 : r - 1, c)) >> 1);
        // Predictor 0 averages, 1 takes the median of the average and two gradients, and 2 takes
        // the median of three neighbours.
        guess = predictor == 0 ? avg : predictor == 1 ? med : Median3(top, bottom, left);
        d0 = top - bottom;
        d1 = top - ((topLeft + topRight) >> 1);
        d2 = left - ((bottomLeft + topLeft) >> 1);
        d3 = bottom - ((bottomLeft + bottomRight) >> 1);
    } else {  // odd columns: the columns left and right are known
        left = V(p, r, c - 1);
        top = r > 0 ? V(p, r - 1, c) : left;
        const int topLeft = r > 0 ? V(p, r - 1, c - 1) : left;
        const int topRight = (r > 0 && c + 1 < cols) ? V(p, r - 1, c + 1) : top;
        const int right = c + 1 < cols ? V(p, r, c + 1) : top;
        const int bottomLeft = r + 1 < rows ? V(p, r + 1, c - 1) : left;
        const int bottomRight = (r + 1 < rows && c + 1 < cols) ? V(p, r + 1, c + 1) : right;
        const int avg = (left + right) >> 1;
        const int g1 = left + top - topLeft, g2 = right + top - topRight;
        const int med = Median3(avg, g1, g2);
        props[n++] = med == avg ? 0 : med == g1 ? 1 : 2;
        if (p == 1 || p == 2) props[n++] = V(0, r, c) - ((V(0, r, c - 1) + V(0, r, c + 1 < cols ? c + 1 : c - 1)) >> 1);
        guess = predictor == 0 ? avg : predictor == 1 ? med : Median3(top, left, right);
        d0 = left - right;
        d1 = left - ((bottomLeft + topLeft) >> 1);
        d2 = top - ((topLeft + topRight) >> 1);
        d3 = right - ((bottomRight + topRight) >> 1);
    }
    // Snap runs after the colour properties are set and before the differences; it sets lo and hi
    // and may adjust the guess.
    ranges_->Snap(p, props, lo, hi, guess);
    props[n++] = d0;
    props[n++] = d1;
    props[n++] = d2;
    props[n++] = d3;
    props[n++] = guess;
    if (p != 2) {
        // Second-order differences, set to 0 where the pixel two steps back is off the grid.
        props[n++] = r > 1 ? V(p, r - 2, c) - top : 0;
        props[n++] = c > 1 ? V(p, r, c - 2) - left : 0;
    }
    return guess;
}

// Uses the same three predictors as coded pixels but chooses with invisiblePredictor_ from the
// setup and produces no properties.
int FlifPixelDecoder::PredictInvisibleLevel(int fr, int p, int z, uint32_t r, uint32_t c) const {
    const FlifFrame& f = frames_[fr];
    const uint32_t rs = ZoomRowStep(z), cs = ZoomColStep(z);
    const uint32_t rows = 1 + (ctx_.height - 1) / rs, cols = 1 + (ctx_.width - 1) / cs;
    auto V = [&](uint32_t rr, uint32_t cc) { return f.planes[p].Get(rr * rs, cc * cs); };
    const int predictor = invisiblePredictor_;
    if (z % 2 == 0) {
        const int top = V(r - 1, c);
        const int left = c > 0 ? V(r, c - 1) : top;
        const int topLeft = c > 0 ? V(r - 1, c - 1) : top;
        const int bottom = r + 1 < rows ? V(r + 1, c) : top;
        const int bottomLeft = (r + 1 < rows && c > 0) ? V(r + 1, c - 1) : left;
        const int avg = (top + bottom) >> 1;
        if (predictor == 0) return avg;
        if (predictor == 1) return Median3(avg, left + top - topLeft, left + bottom - bottomLeft);
        return Median3(top, bottom, left);
    }
    const int left = V(r, c - 1);
    const int top = r > 0 ? V(r - 1, c) : left;
    const int topLeft = r > 0 ? V(r - 1, c - 1) : left;
    const int topRight = (r > 0 && c + 1 < cols) ? V(r - 1, c + 1) : top;
    const int right = c + 1 < cols ? V(r, c + 1) : left;
    const int avg = (left + right) >> 1;
    if (predictor == 0) return avg;
    if (predictor == 1) return Median3(avg, left + top - topLeft, right + top - topRight);
    return Median3(top, left, right);
}

void FlifPixelDecoder::FillOutsideLevel(int fr, int p, int z, uint32_t r, uint32_t c) {
    if (p == 4) return;
    FlifFrame& f = frames_[fr];
    // Converts level coordinates to full-resolution positions.
    const uint32_t rr = r * ZoomRowStep(z), cc = c * ZoomColStep(z);
    if (ctx_.alphaZero && p < 3 && f.planes[3].Get(rr, cc) == 0)
        f.planes[p].Set(rr, cc, PredictInvisibleLevel(fr, p, z, r, c));
    else
        f.planes[p].Set(rr, cc, frames_[fr - 1].planes[p].Get(rr, cc));
}

// The same case order as the scanline path. For plane 4, hi is capped at fr and an out-of-range
// guess is replaced by lo; for example, guess 3 in frame 1 becomes lo.
void FlifPixelDecoder::CodeLevelPixel(int fr, int p, int z, uint32_t r, uint32_t c, int predictor, ManiacTree& tree) {
    FlifFrame& f = frames_[fr];
    const uint32_t rr = r * ZoomRowStep(z), cc = c * ZoomColStep(z);
    if (ctx_.alphaZero && p < 3 && f.planes[3].Get(rr, cc) == 0) {
        f.planes[p].Set(rr, cc, PredictInvisibleLevel(fr, p, z, r, c));
        return;
    }
    if (ctx_.maxLookback > 0 && p < 4) {
        const int k = f.planes[4].Get(rr, cc);
        if (k > 0 && k <= fr) {
            f.planes[p].Set(rr, cc, frames_[fr - k].planes[p].Get(rr, cc));
            return;
        }
    }
    int props[kMaxProperties];
    int lo, hi;
    int guess = PredictLevel(fr, p, z, r, c, predictor, props, lo, hi);
    if (p == 4) {
        hi = std::min(hi, fr);
        if (guess > hi || guess < lo) guess = lo;
    }
    int v = lo;
    if (lo < hi) {
        DecodeIO io(rac_, table_);
        v = CodeGnz(io, tree.Leaf(props), lo - guess, hi - guess) + guess;
    }
    f.planes[p].Set(rr, cc, v);
}

// Even levels visit odd level rows across every column; odd levels visit every row at odd columns.
// All frames are handled within each row.
bool FlifPixelDecoder::DecodeLevel(int p, int z, int predictor, ManiacTree& tree, std::string& error) {
    const uint32_t rs = ZoomRowStep(z), cs = ZoomColStep(z);
    const uint32_t rows = 1 + (ctx_.height - 1) / rs, cols = 1 + (ctx_.width - 1) / cs;
    const bool horizontal = z % 2 == 0;
    const int frames = int(frames_.size());
    for (uint32_t r = horizontal ? 1 : 0; r < rows; r += horizontal ? 2 : 1) {
        if (rac_.Overrun()) {
            error = "FLIF data truncated in the pixel data";
            return false;
        }
        for (int fr = 0; fr < frames; ++fr) {
            FlifFrame& f = frames_[fr];
            const uint32_t first = horizontal ? 0 : 1, step = horizontal ? 1 : 2;
            if (f.seenBefore >= 0) {
                for (uint32_t c = first; c < cols; c += step)
                    f.planes[p].Set(r * rs, c * cs, frames_[f.seenBefore].planes[p].Get(r * rs, c * cs));
                continue;
            }
            uint32_t begin = first, end = cols;
            if (Shaped(fr)) {
                // Converts the full-resolution span to level columns: begin = floor(b/cs) and end
                // = ceil(e/cs). On odd-column levels, end is made odd and begin moved onto an odd
                // column so the step-2 loop stays aligned. For example, cs=2, b=4, e=9 gives begin
                // 2→1 and end 5.
                const uint32_t b = ctx_.begin[fr][r * rs], e = ctx_.end[fr][r * rs];
                begin = b / cs;
                end = e == 0 ? 0 : 1 + (e - 1) / cs;
                if (!horizontal) {
                    end |= 1;
                    if (begin > 1 && begin % 2 == 0) --begin;
                    if (begin == 0) begin = 1;
                }
                end = std::min(end, cols);
                begin = std::min(begin, end);
            }
            // c carries over between the loops, so every level column is either filled or decoded
            // exactly once per row.
            uint32_t c = first;
            for (; c < begin; c += step) FillOutsideLevel(fr, p, z, r, c);
            for (c = begin; c < end; c += step) CodeLevelPixel(fr, p, z, r, c, predictor, tree);
            for (; c < cols; c += step) FillOutsideLevel(fr, p, z, r, c);
        }
    }
    return true;
}

// Schedules planes × (beginZl − endZl + 1) steps. czl counts the levels scheduled per plane and zl
// is each plane's next level to decode. The first step goes to the priority plane: 4, else alpha,
// else 0. After that, the last plane lagging more than maxBehind behind the priority plane goes
// next. For example, with three planes plane 0 takes three steps before plane 1 starts. Unless the
// default order is flagged, the plane is read from the stream instead.
bool FlifPixelDecoder::Pass(int beginZl, int endZl, std::vector<ManiacTree>& trees, std::string& error) {
    DecodeIO io(rac_, table_);
    const int planes = ranges_->Planes();
    const bool defaultOrder = CodeUni(io, 0, 1) != 0;
    std::vector<int> predictors(planes);
    for (int p = 0; p < planes; ++p) predictors[p] = CodeUni(io, -1, kMaxPredictor);

    // Default order: the most important planes first, others may lag a few levels behind.
    int maxBehind[5] = {0, 2, 4, 0, 0};
    // When plane 0 is constant, planes 1 and 2 may lag less.
    if (ranges_->Constant(0)) {
        maxBehind[1] = 0;
        maxBehind[2] = 1;
    }
    const int priority = planes >= 5 ? 4 : planes >= 4 ? 3 : 0;
    std::vector<int> czl(planes, beginZl + 1), zl(planes, beginZl);
    const int steps = planes * (beginZl - endZl + 1);
    for (int i = 0; i < steps; ++i) {
        int next = priority;
        if (i > 0) {
            // The last plane that lags too far behind goes next.
            for (int p = planes - 1; p >= 0; --p) {
                if (czl[p] > czl[priority] + maxBehind[p]) {
                    next = p;
                    break;
                }
            }
            // Skips planes that have already reached endZl.
            for (int guard = 0; czl[next] <= endZl && guard < planes; ++guard) next = (next + 1) % planes;
        }
        --czl[next];
        const int p = defaultOrder ? next : CodeUni(io, 0, planes - 1);
        const int z = zl[p];
        if (z < 0) {
            error = "FLIF interlaced order visits plane " + std::to_string(p) + " too often";
            return false;
        }
        // A constant plane still uses up its step and its level, but reads no data.
        if (!ranges_->Constant(p)) {
            const int predictor = predictors[p] >= 0 ? predictors[p] : CodeUni(io, 0, kMaxPredictor);
            if (!DecodeLevel(p, z, predictor, trees[p], error)) return false;
        }
        --zl[p];
        if (!Check(++progressDone_, progressTotal_, error)) return false;
    }
    return true;
}

// maxZl is the first level whose grid steps cover the image, so only pixel (0,0) lies on its grid.
// For example, 100x50 gives 14. Levels maxZl down to firstZl+1 are coded with default trees, then
// the trees are read, then the remaining levels. Progress counts planes × (maxZl + 1) steps.
bool FlifPixelDecoder::DecodeInterlaced(int invisiblePredictor, std::string& error) {
    invisiblePredictor_ = invisiblePredictor;
    DecodeIO io(rac_, table_);
    int maxZl = 0;
    while (uint64_t(ZoomRowStep(maxZl)) < ctx_.height || uint64_t(ZoomColStep(maxZl)) < ctx_.width) ++maxZl;
    const int firstZl = CodeUni(io, 0, maxZl);
    const int planes = ranges_->Planes();
    progressTotal_ = int64_t(planes) * (maxZl + 1);
    for (int p = 0; p < planes; ++p) {
        if (ranges_->Constant(p)) continue;
        // The top-left pixel of each frame is read raw within the plane's range.
        for (FlifFrame& f : frames_) f.planes[p].Set(0, 0, CodeUni(io, ranges_->Min(p), ranges_->Max(p)));
    }
    std::vector<ManiacTree> trees(planes);
    if (!Pass(maxZl, firstZl + 1, trees, error)) return false;
    if (!ReadTrees(trees, true, error)) return false;
    if (!Pass(firstZl, 0, trees, error)) return false;
    return Check(progressTotal_, progressTotal_, error);
}

}  // namespace quill::flif
