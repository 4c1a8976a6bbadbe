#pragma once
// Writes lossless FLIF files: non-interlaced, YCoCg for colour images, Bounds on every plane
// and a fixed MANIAC context tree over the local gradients.
#include "ImageCodec.h"

namespace quill {

class FlifEncoder : public IImageEncoder {
public:
    bool Encode(const PixelBuffer& image, const EncodeOptions& options, std::string& out, CodecProgress* progress,
                std::string& error) override;
};

}  // namespace quill
