#pragma once
// Reads JPEG XL (bare codestream or container) with libjxl: the first frame, upright (libjxl
// applies the file's orientation, and the carried EXIF block is set to orientation 1), grey or
// RGB with alpha, 8 bits or widened to 16, and the ICC profile of the pixels handed out (none for
// plain sRGB; a lossy file made from an ICC-described image comes out as sRGB), EXIF and XMP.
#include <string>

#include "ImageCodec.h"

namespace quill {

class JxlDecoder : public IImageDecoder {
public:
    bool Probe(const uint8_t* data, size_t size, ProbeResult& out, std::string& error) override;
    bool Decode(const uint8_t* data, size_t size, PixelBuffer& out, CodecProgress* progress, const DecodeLimits& limits,
                std::string& error) override;

    // Memory libjxl needs per pixel while decoding (float planes), beyond the output buffer.
    static constexpr uint64_t kWorkingBytesPerPixel = 24;
};

}  // namespace quill
