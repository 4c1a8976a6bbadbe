#pragma once
// Reorders the planes, optionally storing planes 1 and 2 as differences to the new plane 0.
#include "Transform.h"

namespace quill::flif {

class PermutePlanes : public Transform {
public:
    RangesPtr Load(DecodeIO& io, const RangesPtr& in, TransformContext&, std::string& error) override;

    void Invert(FlifFrame& frame) const override;

private:
    bool subtract_ = false;
    std::vector<int> perm_, min_, max_;
};

}  // namespace quill::flif
