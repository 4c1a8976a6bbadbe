#pragma once
// Decoded pixels as our own codecs hand them to the conversion pipeline (and take them back
// for encoding). Interleaved samples, top row first, no padding between rows.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quill {

struct PixelBuffer {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t channels = 0;         // 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA (alpha straight, never premultiplied)
    uint32_t depth = 8;            // bits per stored sample: 8 or 16
    uint32_t significantBits = 8;  // bits the source really had (e.g. 10 or 12 for HEVC), <= depth
    std::vector<uint8_t> data;     // 16-bit samples are native-endian uint16_t

    std::vector<uint8_t> icc;   // ICC profile, empty when none
    std::vector<uint8_t> exif;  // EXIF block starting with the TIFF header ("II*\0" or "MM\0*"), empty when none
    std::vector<uint8_t> xmp;   // XMP packet, empty when none
    // Photoshop image resources ("8BIM" blocks, as a JPEG's APP13 holds them; IPTC is resource
    // 0x0404), empty when none
    std::vector<uint8_t> photoshop;
    double densityPpi = 0;  // resolution the file declares, pixels per inch; 0 when none

    size_t BytesPerSample() const { return depth > 8 ? 2 : 1; }
    size_t RowBytes() const { return size_t(width) * channels * BytesPerSample(); }
    size_t ByteSize() const { return RowBytes() * height; }
    bool HasAlpha() const { return channels == 2 || channels == 4; }

    uint16_t* Samples16() { return reinterpret_cast<uint16_t*>(data.data()); }
    const uint16_t* Samples16() const { return reinterpret_cast<const uint16_t*>(data.data()); }
};

}  // namespace quill
