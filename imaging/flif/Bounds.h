#pragma once
// Narrows every plane to explicit bounds.
#include "Transform.h"

namespace quill::flif {

class Bounds : public Transform {
public:
    RangesPtr Load(DecodeIO& io, const RangesPtr& in, TransformContext&, std::string& error) override;
};

}  // namespace quill::flif
