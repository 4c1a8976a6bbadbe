#pragma once
// Per frame and row, the columns that change from the previous frame.
#include "Transform.h"

namespace quill::flif {

class FrameShape : public Transform {
public:
    RangesPtr Load(DecodeIO& io, const RangesPtr& in, TransformContext& ctx, std::string& error) override;
};

}  // namespace quill::flif
