#include "Transform.h"

#include <algorithm>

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

// Every plane keeps only the values that occur, renumbered 0..n-1.
class ChannelCompact : public Transform {
public:
    RangesPtr Load(DecodeIO& io, const RangesPtr& in, TransformContext&, std::string& error) override {
        NzContext cx;
        const int planes = in->Planes();
        tables_.resize(planes);
        std::vector<int> mins(planes, 0), maxs(planes);
        for (int p = 0; p < planes; ++p) {
            const int n = CodeNz(io, cx, 0, in->Max(p) - in->Min(p)) + 1;
            int lo = in->Min(p);
            for (int i = 0; i < n; ++i) {
                const int v = lo + CodeNz(io, cx, 0, in->Max(p) - lo - (n - 1 - i));
                tables_[p].push_back(v);
                lo = v + 1;
            }
            maxs[p] = n - 1;

        }
        return std::make_shared<StaticRanges>(mins, maxs);
    }

    void Invert(FlifFrame& frame) const override {
        for (size_t p = 0; p < tables_.size(); ++p) {
            const std::vector<int>& t = tables_[p];
            for (int32_t& v : frame.planes[p].samples) v = (v >= 0 && size_t(v) < t.size()) ? t[v] : 0;
        }
    }

private:
    std::vector<std::vector<int>> tables_;
};

class YCoCg : public Transform {
public:
    RangesPtr Load(DecodeIO&, const RangesPtr& in, TransformContext&, std::string& error) override {
        if (in->Planes() < 3 || in->Min(0) < 0 || in->Min(1) < 0 || in->Min(2) < 0) {
            error = "YCoCg transform on planes it does not apply to";
            return nullptr;
        }
        for (int p = 0; p < 3; ++p) max_[p] = in->Max(p);
        return std::make_shared<YCoCgRanges>(in);
    }

    void Invert(FlifFrame& frame) const override {
        auto& Y = frame.planes[0].samples;
        auto& Co = frame.planes[1].samples;
        auto& Cg = frame.planes[2].samples;
        for (size_t i = 0; i < Y.size(); ++i) {
            const int y = Y[i], co = Co[i], cg = Cg[i];
            const int g = y - ((-cg) >> 1);
            const int b = y + ((1 - cg) >> 1) - (co >> 1);
            const int r = co + b;
            Y[i] = std::clamp(r, 0, max_[0]);
            Co[i] = std::clamp(g, 0, max_[1]);
            Cg[i] = std::clamp(b, 0, max_[2]);
        }
    }

private:
    int max_[3] = {};
};

class PermutePlanes : public Transform {
public:
    RangesPtr Load(DecodeIO& io, const RangesPtr& in, TransformContext&, std::string& error) override {
        const int planes = in->Planes();
        if (planes < 3 || in->Min(0) < 0 || in->Min(1) < 0 || in->Min(2) < 0) {
            error = "plane permutation on planes it does not apply to";
            return nullptr;
        }
        NzContext cx;
        subtract_ = CodeNz(io, cx, 0, 1) != 0;
        std::vector<bool> seen(planes, false);
        perm_.resize(planes);
        for (int p = 0; p < planes; ++p) {
            perm_[p] = CodeNz(io, cx, 0, planes - 1);
            if (seen[perm_[p]]) {
                error = "plane permutation names plane " + std::to_string(perm_[p]) + " twice";
                return nullptr;
            }
            seen[perm_[p]] = true;
        }
        for (int p = 0; p < planes; ++p) {
            min_.push_back(in->Min(p));
            max_.push_back(in->Max(p));
        }
        return std::make_shared<PermuteRanges>(in, perm_, subtract_);
    }

    void Invert(FlifFrame& frame) const override {
        std::vector<FlifPlane> planes = frame.planes;
        const size_t n = planes[0].samples.size();
        for (size_t p = 0; p < perm_.size(); ++p) {
            auto& dst = frame.planes[perm_[p]].samples;
            const auto& src = planes[p].samples;
            for (size_t i = 0; i < n; ++i) {
                int v = src[i];
                if (subtract_ && (p == 1 || p == 2)) v += planes[0].samples[i];
                dst[i] = std::clamp(v, min_[perm_[p]], max_[perm_[p]]);
            }
        }
    }

private:
    bool subtract_ = false;
    std::vector<int> perm_, min_, max_;
};

class Bounds : public Transform {
public:
    RangesPtr Load(DecodeIO& io, const RangesPtr& in, TransformContext&, std::string& error) override {
        NzContext cx;
        std::vector<std::pair<int, int>> bounds;
        for (int p = 0; p < in->Planes(); ++p) {
            const int lo = CodeGnz(io, cx, in->Min(p), in->Max(p));
            const int hi = CodeGnz(io, cx, lo, in->Max(p));
            bounds.emplace_back(lo, hi);
        }
        return std::make_shared<BoundsRanges>(in, bounds);
    }
};

// Palette of colours (with alpha when `withAlpha`); plane 1 then holds the index.
class Palette : public Transform {
public:
    explicit Palette(bool withAlpha) : withAlpha_(withAlpha) {}

    RangesPtr Load(DecodeIO& io, const RangesPtr& in, TransformContext& ctx, std::string& error) override {
        const int planes = in->Planes();
        if (planes < (withAlpha_ ? 4 : 3)) {
            error = "palette transform on an image with " + std::to_string(planes) + " planes";
            return nullptr;
        }
        NzContext cxSize, cxA, cxY, cxI, cxQ;
        const int size = CodeGnz(io, cxSize, 1, kMaxPaletteSize);
        const bool sorted = CodeGnz(io, cxSize, 0, 1) != 0;
        int prev[4] = {-1, -1, -1, -1};  // A, Y, I, Q
        for (int i = 0; i < size; ++i) {
            if (io.Rac().Overrun()) {
                error = "FLIF data truncated inside a palette";
                return nullptr;
            }
            std::array<int, 4> e{};  // Y, I, Q, A
            if (withAlpha_) {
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
        maxs[1] = size - 1;
        if (withAlpha_) {
            mins[3] = maxs[3] = 1;
            ctx.alphaZero = false;
        }
        return std::make_shared<StaticRanges>(mins, maxs);
    }

    void Invert(FlifFrame& frame) const override {
        auto& index = frame.planes[1].samples;
        const int last = int(colors_.size()) - 1;
        const int planes = withAlpha_ ? 4 : 3;
        for (size_t i = 0; i < index.size(); ++i) {
            const auto& e = colors_[std::clamp(index[i], 0, last)];
            for (int p = 0; p < planes; ++p) frame.planes[p].samples[i] = e[p];
        }
    }

private:
    bool withAlpha_;
    std::vector<std::array<int, 4>> colors_;
};

class DuplicateFrame : public Transform {
public:
    RangesPtr Load(DecodeIO& io, const RangesPtr& in, TransformContext& ctx, std::string& error) override {
        NzContext cx;
        ctx.seenBefore.assign(ctx.frames, -1);
        for (int f = 1; f < ctx.frames; ++f) ctx.seenBefore[f] = CodeNz(io, cx, -1, f - 1);
        return in;
    }
};

class FrameShape : public Transform {
public:
    RangesPtr Load(DecodeIO& io, const RangesPtr& in, TransformContext& ctx, std::string& error) override {
        NzContext cx;
        const int w = int(ctx.width);
        ctx.begin.assign(ctx.frames, {});
        ctx.end.assign(ctx.frames, {});
        auto shaped = [&](int f) { return f > 0 && (ctx.seenBefore.empty() || ctx.seenBefore[f] < 0); };
        for (int f = 1; f < ctx.frames; ++f) {
            if (!shaped(f)) continue;
            auto& b = ctx.begin[f];
            for (uint32_t r = 0; r < ctx.height; ++r) b.push_back(uint32_t(CodeNz(io, cx, 0, w)));
            if (io.Rac().Overrun()) {
                error = "FLIF data truncated inside the frame shapes";
                return nullptr;
            }
        }
        for (int f = 1; f < ctx.frames; ++f) {
            if (!shaped(f)) continue;
            auto& e = ctx.end[f];
            for (uint32_t r = 0; r < ctx.height; ++r)
                e.push_back(uint32_t(w - CodeNz(io, cx, 0, w - int(ctx.begin[f][r]))));
            if (io.Rac().Overrun()) {
                error = "FLIF data truncated inside the frame shapes";
                return nullptr;
            }
        }
        return in;
    }
};

class FrameLookback : public Transform {
public:
    RangesPtr Load(DecodeIO& io, const RangesPtr& in, TransformContext& ctx, std::string& error) override {
        if (ctx.frames < 2) {
            error = "frame lookback in a still image";
            return nullptr;
        }
        NzContext cx;
        ctx.maxLookback = CodeGnz(io, cx, 1, ctx.frames - 1);
        return std::make_shared<LookbackRanges>(in, ctx.maxLookback);
    }
};

}  // namespace

std::unique_ptr<Transform> Transform::Create(int id) {
    switch (id) {
        case 0: return std::make_unique<ChannelCompact>();
        case 1: return std::make_unique<YCoCg>();
        case 3: return std::make_unique<PermutePlanes>();
        case 4: return std::make_unique<Bounds>();
        case 5: return std::make_unique<Palette>(true);
        case 6: return std::make_unique<Palette>(false);
        case 10: return std::make_unique<DuplicateFrame>();
        case 11: return std::make_unique<FrameShape>();
        case 12: return std::make_unique<FrameLookback>();
        default: return nullptr;  // 7 (colour buckets) is created by the decoder itself
    }
}

}  // namespace quill::flif
