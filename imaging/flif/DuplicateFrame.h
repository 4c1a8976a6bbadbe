#pragma once
// Marks animation frames that repeat an earlier frame.
#include "Transform.h"

namespace quill::flif {

class DuplicateFrame : public Transform {
public:
    RangesPtr Load(DecodeIO& io, const RangesPtr& in, TransformContext& ctx, std::string& error) override;
};

}  // namespace quill::flif
