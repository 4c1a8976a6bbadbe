/*
 * Maps a stream's transform identifier to a new transform object. Identifiers 5 and 6 both create
 * a Palette and differ only in its flag. Any identifier not listed, including 2, 8 and 9, yields
 * null, so the caller must check the result before calling Load.
 */
#include "Transform.h"

#include "Bounds.h"
#include "ChannelCompact.h"
#include "DuplicateFrame.h"
#include "FrameLookback.h"
#include "FrameShape.h"
#include "Palette.h"
#include "PermutePlanes.h"
#include "YCoCgTransform.h"

namespace quill::flif {

std::unique_ptr<Transform> Transform::Create(int id) {
    switch (id) {
    case 0:
        return std::make_unique<ChannelCompact>();
    case 1:
        return std::make_unique<YCoCgTransform>();
    case 3:
        return std::make_unique<PermutePlanes>();
    case 4:
        return std::make_unique<Bounds>();
    case 5:
        return std::make_unique<Palette>(true);
    case 6:
        return std::make_unique<Palette>(false);
    case 10:
        return std::make_unique<DuplicateFrame>();
    case 11:
        return std::make_unique<FrameShape>();
    case 12:
        return std::make_unique<FrameLookback>();
    default:
        // Returning null lets the caller tell an unknown identifier apart from a real transform.
        return nullptr;  // 7 (colour buckets) is created by the decoder itself
    }
}

}  // namespace quill::flif
