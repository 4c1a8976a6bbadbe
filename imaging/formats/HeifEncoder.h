#pragma once
// Writes AVIF (AV1 through aom) and HEIC (HEVC through x265) with libheif: one still image with
// alpha, ICC profile, EXIF and XMP. Sources deeper than 8 bits are written at 10 bits (HEIC) or
// 10/12 bits (AVIF: 12 when the source has 12 significant bits or more), others at 8 bits.
//
// Quality 1..100 is mapped to libheif's lossy quality 0..100 so that a setting looks at least as
// good as JPEG at the same setting (bench/quality-fit.py). Chroma is subsampled 4:2:0, which every
// HEIC and AVIF reader decodes, except in AVIF from quality 86 on: there only full chroma reaches
// JPEG's look, and every AV1 decoder reads it.
#include <string>

#include "ImageCodec.h"

namespace quill {

class HeifEncoder : public IImageEncoder {
public:
    enum class Kind { Avif, Heic };
    explicit HeifEncoder(Kind kind)
        : kind_(kind) { }

    bool Encode(const PixelBuffer& image, const EncodeOptions& options, std::string& out, CodecProgress* progress,
                std::string& error) override;

    // libheif's lossy quality for our quality setting, fitted per encoder (see QualityScale.h).
    static int LibheifQuality(Kind kind, int quality);
    // libheif's "chroma" parameter for our quality setting.
    static const char* ChromaFor(Kind kind, int quality);
    static constexpr int kFullChromaFrom = 86;
    // Bits per sample the file gets for this source.
    static int OutputBits(Kind kind, const PixelBuffer& image);
    // Memory the encoder needs per pixel besides the source, measured on photos with both encoders
    // (an 8256 x 5504 photo at quality 80: about 15 bytes a pixel to HEIC, 19.5 to AVIF).
    static constexpr uint64_t kWorkingBytesPerPixel = 20;

private:
    Kind kind_;
};

}  // namespace quill
