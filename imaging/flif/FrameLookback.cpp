/*
 * Reads the largest frame lookback into the context and widens the ranges with a lookback plane; a
 * stream with fewer than two frames is rejected.
 */
#include "FrameLookback.h"

#include <algorithm>

#include "LookbackRanges.h"

namespace quill::flif {

RangesPtr FrameLookback::Load(DecodeIO& io, const RangesPtr& in, TransformContext& ctx, std::string& error) {
    if (ctx.frames < 2) {
        error = "frame lookback in a still image";
        return nullptr;
    }
    NzContext cx;
    ctx.maxLookback = CodeGnz(io, cx, 1, ctx.frames - 1);
    return std::make_shared<LookbackRanges>(in, ctx.maxLookback);
}

}  // namespace quill::flif
