#pragma once
// Decodes HEIC, HEIF (camera .hif) and AVIF with libheif: the primary image, upright (libheif
// applies the container's rotation, mirroring and crop), with alpha, 10/12-bit sources widened to
// 16-bit buffers, and the ICC profile, EXIF and XMP carried. libheif converts YCbCr to RGB with
// the file's own matrix and range and keeps 4:2:2/4:4:4 chroma. HDR pictures (PQ or HLG, as
// Canon and Sony cameras write them) are tone-mapped to SDR sRGB.
//
// Because the pixels come out upright, the EXIF orientation tag of the carried block is reset to
// 1: callers must not turn the image again.
#include <string>

#include "ImageCodec.h"

namespace quill {

class HeifDecoder : public IImageDecoder {
public:
    bool Probe(const uint8_t* data, size_t size, ProbeResult& out, std::string& error) override;
    bool Decode(const uint8_t* data, size_t size, PixelBuffer& out, CodecProgress* progress, const DecodeLimits& limits,
                std::string& error) override;

    // Set by the last Decode when something is worth telling the user although decoding worked
    // (an HDR picture was tone-mapped); empty otherwise.
    std::string Notice() const override { return notice_; }

    // For writers that take only 8 bits: libheif then narrows 10/12-bit samples itself, sparing
    // a 16-bit buffer (HDR pictures still come out deep, for their tone mapping).
    void SetEightBitOutput(bool eightBit) { eightBit_ = eightBit; }

private:
    std::string notice_;
    bool eightBit_ = false;
};

}  // namespace quill
