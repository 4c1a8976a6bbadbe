/*
 * Reads, for every frame after the first that is not marked as seen before, the begin and end
 * column of each row's changed span. All begin lists come first, then all end lists, both sharing
 * one context, and the input ranges are returned unchanged.
 */
#include "FrameShape.h"

#include <algorithm>

namespace quill::flif {

RangesPtr FrameShape::Load(DecodeIO& io, const RangesPtr& in, TransformContext& ctx, std::string& error) {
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
        // End is coded as its distance from the right edge: width 100, begin 20 and a coded 30
        // give end 70.
        for (uint32_t r = 0; r < ctx.height; ++r) e.push_back(uint32_t(w - CodeNz(io, cx, 0, w - int(ctx.begin[f][r]))));
        if (io.Rac().Overrun()) {
            error = "FLIF data truncated inside the frame shapes";
            return nullptr;
        }
    }
    return in;
}

}  // namespace quill::flif
