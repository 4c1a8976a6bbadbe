#pragma once
// A reversible transform of the planes, as the file lists them. Loading reads the transform's
// parameters and yields the ranges after it; Invert undoes it on decoded planes.
#include <memory>
#include <string>
#include <vector>

#include "ColorRanges.h"
#include "FlifFrame.h"
#include "SymbolCoder.h"

namespace quill::flif {

// What the transforms read and change beyond the ranges.
struct TransformContext {
    bool alphaZero = false;  // RGB of transparent pixels is not coded
    uint32_t width = 0;
    uint32_t height = 0;
    int frames = 1;
    std::vector<int> seenBefore;  // per frame: identical earlier frame, or -1
    // Per frame and row: coded columns [begin, end). Empty when every column is coded.
    std::vector<std::vector<uint32_t>> begin, end;
    int maxLookback = 0;  // 0: no frame lookback plane
};

class Transform {
public:
    virtual ~Transform() = default;
    // Reads the parameters. Returns the new ranges, or null with `error` set.
    virtual RangesPtr Load(DecodeIO& io, const RangesPtr& in, TransformContext& ctx, std::string& error) = 0;
    // Undoes the transform on a fully decoded frame (all planes allocated).
    virtual void Invert(FlifFrame& frame) const { }

    // The transform with this identifier, or null when the identifier is unknown.
    static std::unique_ptr<Transform> Create(int id);
};

}  // namespace quill::flif
