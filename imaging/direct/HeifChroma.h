#pragma once
// Reads a HEIF/AVIF file's chroma subsampling from its coding configuration boxes (hvcC, av1C),
// so that a JPEG written from it can keep the same subsampling: the decoder hands us RGB and
// libheif of this generation has no call that tells the subsampling of an image handle.
#include <cstddef>
#include <cstdint>

namespace quill {

// JPEG luma sampling factors matching the file's chroma: 4:2:0 -> 2x2, 4:2:2 -> 2x1 (1x2 when
// the container turns the picture by 90 or 270 degrees), 4:4:4 -> 1x1. {0, 0} when the file holds
// no colour configuration box, colour boxes that disagree, or cannot be parsed.
struct LumaSampling {
    int h = 0;
    int v = 0;
};

LumaSampling HeifLumaSampling(const uint8_t* data, size_t size);

}  // namespace quill
