#include "Palette.h"

#include <algorithm>

#include "StaticRanges.h"

namespace quill::flif {

namespace {

constexpr int kMaxPaletteSize = 30000;

std::vector<int> Mins(const ColorRanges& r) {
    std::vector<int> v(r.Planes());
    for (int p = 0; p < r.Planes(); ++p) v[p] = r.Min(p);
    return v;
}

std::vector<int> Maxs(const ColorRanges& r) {
    std::vector<int> v(r.Planes());
    for (int p = 0; p < r.Planes(); ++p) v[p] = r.Max(p);
    return v;
}

}  // namespace

RangesPtr Palette::Load(DecodeIO& io, const RangesPtr& in, TransformContext& ctx, std::string& error) {
    const int planes = in->Planes();
    if (planes < (withAlpha_ ? 4 : 3)) {
        error = "palette transform on an image with " + std::to_string(planes) + " planes";
        return nullptr;
    }
    NzContext cxSize, cxA, cxY, cxI, cxQ;
    const int size = CodeGnz(io, cxSize, 1, kMaxPaletteSize);
    // The sorted flag reuses the size context.
    const bool sorted = CodeGnz(io, cxSize, 0, 1) != 0;
    int prev[4] = {-1, -1, -1, -1};  // A, Y, I, Q
    for (int i = 0; i < size; ++i) {
        if (io.Rac().Overrun()) {
            error = "FLIF data truncated inside a palette";
            return nullptr;
        }
        std::array<int, 4> e{};  // Y, I, Q, A
        if (withAlpha_) {
            // In a sorted palette, alpha never falls below the previous entry's alpha.
            const int aLo = sorted && i > 0 ? prev[0] : in->Min(3);
            e[3] = CodeGnz(io, cxA, aLo, in->Max(3));
            if (ctx.alphaZero && e[3] == 0) {
                colors_.push_back({0, 0, 0, 0});
                prev[0] = 0;  // keep the sort order bound
                continue;
            }
        }
        int pp[2] = {0, 0};
        int lo, hi;
        in->MinMax(0, pp, lo, hi);
        if (sorted && i > 0 && (withAlpha_ ? e[3] == prev[0] : true)) lo = withAlpha_ ? prev[1] : prev[1];
        // std::max keeps the range non-empty when the sorted bound lies above hi.
        e[0] = CodeGnz(io, cxY, lo, std::max(lo, hi));
        pp[0] = e[0];
        in->MinMax(1, pp, lo, hi);
        if (!withAlpha_ && sorted && i > 0 && e[0] == prev[1]) lo = prev[2];
        e[1] = CodeGnz(io, cxI, lo, std::max(lo, hi));
        pp[1] = e[1];
        in->MinMax(2, pp, lo, hi);
        e[2] = CodeGnz(io, cxQ, lo, std::max(lo, hi));
        colors_.push_back(e);
        prev[0] = e[3];
        prev[1] = e[0];
        prev[2] = e[1];
        prev[3] = e[2];
    }
    std::vector<int> mins = Mins(*in), maxs = Maxs(*in);
    mins[0] = maxs[0] = mins[1] = mins[2] = maxs[2] = 0;
    // Size 5 gives an index range of 0..4, while planes 0 and 2 become the constant 0.
    maxs[1] = size - 1;
    if (withAlpha_) {
        mins[3] = maxs[3] = 1;
        ctx.alphaZero = false;
    }
    return std::make_shared<StaticRanges>(mins, maxs);
}

void Palette::Invert(FlifFrame& frame) const {
    auto& index = frame.planes[1].samples;
    const int last = int(colors_.size()) - 1;
    const int planes = withAlpha_ ? 4 : 3;
    for (size_t i = 0; i < index.size(); ++i) {
        // Indices are clamped into the palette before the lookup.
        const auto& e = colors_[std::clamp(index[i], 0, last)];
        for (int p = 0; p < planes; ++p) frame.planes[p].samples[i] = e[p];
    }
}

}  // namespace quill::flif
