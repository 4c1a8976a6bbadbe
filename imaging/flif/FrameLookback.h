#pragma once
// Adds plane 4: how many frames back a pixel repeats (0: coded).
#include "Transform.h"

namespace quill::flif {

class FrameLookback : public Transform {
public:
    RangesPtr Load(DecodeIO& io, const RangesPtr& in, TransformContext& ctx, std::string& error) override;
};

}  // namespace quill::flif
