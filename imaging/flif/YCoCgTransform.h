#pragma once
// Luma and two chroma differences instead of R, G and B: decorrelates the colour planes.
#include "Transform.h"

namespace quill::flif {

class YCoCgTransform : public Transform {
public:
    RangesPtr Load(DecodeIO&, const RangesPtr& in, TransformContext&, std::string& error) override;

    void Invert(FlifFrame& frame) const override;

private:
    int max_[3] = {};
};

}  // namespace quill::flif
