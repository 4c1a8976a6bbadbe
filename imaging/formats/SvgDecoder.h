#pragma once
// Rasterises SVG with librsvg. The picture cannot reach local files or the network: it is loaded
// from memory without a base location, so librsvg refuses every external reference (only data:
// URLs work), and librsvg's XML safety limits stay on. The output is 8-bit RGBA at the picture's
// own size (96 dpi) times the scale; a picture without a usable size gets its viewBox size or a
// default; oversized pictures are scaled down to fit the limits.
#include <string>

#include "ImageCodec.h"

namespace quill {

class SvgDecoder : public IImageDecoder {
public:
    bool Probe(const uint8_t* data, size_t size, ProbeResult& out, std::string& error) override;
    bool Decode(const uint8_t* data, size_t size, PixelBuffer& out, CodecProgress* progress, const DecodeLimits& limits,
                std::string& error) override;

    // Multiplies the rendered size (1 = the picture's own size at 96 dpi).
    void SetScale(double scale) { scale_ = scale > 0 ? scale : 1; }

    static constexpr size_t kMaxSvgBytes = 64u << 20;
    static constexpr uint32_t kMaxSide = 16384;     // well inside cairo's image limit
    static constexpr uint32_t kDefaultSide = 1024;  // for pictures that declare no size at all

private:
    double scale_ = 1;
};

}  // namespace quill
