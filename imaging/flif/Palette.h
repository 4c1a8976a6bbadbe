#pragma once
// Palette of colours (with alpha when `withAlpha`); plane 1 then holds the index.
#include "Transform.h"

namespace quill::flif {

class Palette : public Transform {
public:
    explicit Palette(bool withAlpha)
        : withAlpha_(withAlpha) { }

    RangesPtr Load(DecodeIO& io, const RangesPtr& in, TransformContext& ctx, std::string& error) override;

    void Invert(FlifFrame& frame) const override;

private:
    bool withAlpha_;
    std::vector<std::array<int, 4>> colors_;
};

}  // namespace quill::flif
