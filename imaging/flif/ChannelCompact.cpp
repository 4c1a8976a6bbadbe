/*
 * Reads, for each plane, the ascending list of values that occur, and inverts the compaction by
 * mapping each decoded index back through that list.
 */
#include "ChannelCompact.h"

#include <algorithm>

#include "StaticRanges.h"

namespace quill::flif {

RangesPtr ChannelCompact::Load(DecodeIO& io, const RangesPtr& in, TransformContext&, std::string& error) {
    NzContext cx;
    const int planes = in->Planes();
    tables_.resize(planes);
    std::vector<int> mins(planes, 0), maxs(planes);
    for (int p = 0; p < planes; ++p) {
        const int n = CodeNz(io, cx, 0, in->Max(p) - in->Min(p)) + 1;
        int lo = in->Min(p);
        for (int i = 0; i < n; ++i) {
            // Each value is coded above the previous one, and its range leaves room for the n-1-i
            // values still to come; e.g. Min 0, Max 10 and n 3 give the first value at most 8.
            const int v = lo + CodeNz(io, cx, 0, in->Max(p) - lo - (n - 1 - i));
            tables_[p].push_back(v);
            lo = v + 1;
        }
        maxs[p] = n - 1;
    }
    return std::make_shared<StaticRanges>(mins, maxs);
}

void ChannelCompact::Invert(FlifFrame& frame) const {
    for (size_t p = 0; p < tables_.size(); ++p) {
        const std::vector<int>& t = tables_[p];
        // An index outside the plane's table decodes as 0.
        for (int32_t& v : frame.planes[p].samples) v = (v >= 0 && size_t(v) < t.size()) ? t[v] : 0;
    }
}

}  // namespace quill::flif
