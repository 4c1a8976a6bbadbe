#pragma once
// Decodes a baseline or progressive JPEG to 8-bit grey or RGB with libjpeg. Used for the preview
// JPEG embedded in camera RAW files when LibRaw cannot develop the raw data itself.
#include <cstdint>
#include <string>

#include "ImageCodec.h"

namespace quill {

class JpegReader {
public:
    static bool Decode(const uint8_t* data, size_t size, PixelBuffer& out, const DecodeLimits& limits,
                       std::string& error);
};

}  // namespace quill
