#pragma once
// Every plane keeps only the values that occur, renumbered 0..n-1.
#include "Transform.h"

namespace quill::flif {

class ChannelCompact : public Transform {
public:
    RangesPtr Load(DecodeIO& io, const RangesPtr& in, TransformContext&, std::string& error) override;

    void Invert(FlifFrame& frame) const override;

private:
    std::vector<std::vector<int>> tables_;
};

}  // namespace quill::flif
