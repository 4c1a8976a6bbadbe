#pragma once
// Develops camera RAW files (ARW, CRW, CR2, CR3, DNG, MRW, NEF, ORF, PEF) with LibRaw: camera
// white balance, sRGB primaries and curve, 16-bit RGB, turned upright. EXIF for the output is
// written from the camera metadata LibRaw reads (orientation 1, as the pixels are upright).
//
// When LibRaw does not know the camera body, or cannot develop the raw data, the largest
// embedded preview (normally a full-size JPEG) is decoded instead, and Notice() says so: the
// caller writes that to the error log.
#include <string>

#include "ImageCodec.h"

namespace quill {

class RawDecoder : public IImageDecoder {
public:
    bool Probe(const uint8_t* data, size_t size, ProbeResult& out, std::string& error) override;
    bool Decode(const uint8_t* data, size_t size, PixelBuffer& out, CodecProgress* progress, const DecodeLimits& limits,
                std::string& error) override;

    // Decodes only the largest embedded preview (turned upright), e.g. for quick thumbnails.
    bool DecodePreview(const uint8_t* data, size_t size, PixelBuffer& out, const DecodeLimits& limits, std::string& error);

    // Set by the last Decode when it succeeded with the embedded preview; empty otherwise.
    std::string Notice() const override { return notice_; }

private:
    std::string notice_;
};

}  // namespace quill
