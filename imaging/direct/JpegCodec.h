#pragma once
// JPEG straight through libjpeg-turbo, 8-bit grey or RGB: header facts, decoding (optionally at
// 1/2, 1/4 or 1/8 scale, which the DCT gives almost for free) and encoding with the settings
// ImageMagick uses, so both paths write the same kind of file.
#include <optional>
#include <string>

#include "ImageCodec.h"
#include "SourceFacts.h"

namespace quill {

class JpegCodec {
public:
    // Facts of a grey or YCbCr/RGB JPEG; nullopt for anything else (CMYK, damaged header).
    static std::optional<SourceFacts> Inspect(const uint8_t* data, size_t size);
    // Decodes at 1/scaleDenom (1, 2, 4 or 8) with ICC, EXIF, XMP and density. Fails on any
    // libjpeg warning too (premature end, corrupt data), so that such files take the slower
    // reader that reports what was wrong.
    static bool Decode(const uint8_t* data, size_t size, int scaleDenom, PixelBuffer& out, CodecProgress* progress,
                       std::string& error);
    // Grey or RGB, 8-bit, standard Huffman tables; chroma sampling as `options` asks, else none
    // from quality 90 up and 4:2:0 below (as ImageMagick).
    static bool Encode(const PixelBuffer& image, const EncodeOptions& options, std::string& out, CodecProgress* progress,
                       std::string& error);
    // Side length libjpeg gives for `side` decoded at 1/scaleDenom.
    static uint32_t ScaledSide(uint32_t side, int scaleDenom) { return (side + uint32_t(scaleDenom) - 1) / uint32_t(scaleDenom); }
};

}  // namespace quill
