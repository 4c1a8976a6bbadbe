/*
 * Reads, for each frame after the first, the index of an identical earlier frame or -1 into
 * ctx.seenBefore, and returns the ranges unchanged.
 */
#include "DuplicateFrame.h"

#include <algorithm>

namespace quill::flif {

RangesPtr DuplicateFrame::Load(DecodeIO& io, const RangesPtr& in, TransformContext& ctx, std::string& error) {
    NzContext cx;
    ctx.seenBefore.assign(ctx.frames, -1);
    for (int f = 1; f < ctx.frames; ++f) ctx.seenBefore[f] = CodeNz(io, cx, -1, f - 1);
    return in;
}

}  // namespace quill::flif
