#pragma once
// The fields of a BPG file header, as parsed by BpgHeaderParser.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quill::bpg {

enum class PixelFormat : uint8_t {
    Gray = 0,
    Yuv420 = 1,  // chroma centred between luma samples (JPEG siting)
    Yuv422 = 2,  // JPEG siting
    Yuv444 = 3,
    Yuv420Mpeg2 = 4,  // chroma co-sited horizontally with even luma columns
    Yuv422Mpeg2 = 5,
};

enum class ColorSpace : uint8_t {
    YCbCrBt601 = 0,
    Rgb = 1,  // planes hold G, B, R
    YCgCo = 2,
    YCbCrBt709 = 3,
    YCbCrBt2020 = 4,
};

struct BpgHeader {
    PixelFormat pixelFormat = PixelFormat::Gray;
    ColorSpace colorSpace = ColorSpace::YCbCrBt601;
    uint32_t bitDepth = 8;
    bool hasAlpha = false;       // a fourth plane holds transparency
    bool premultiplied = false;  // colour is premultiplied by that alpha
    bool isCmyk = false;         // the fourth plane is W = 1 - K, not transparency
    bool limitedRange = false;
    bool animated = false;
    uint32_t width = 0;
    uint32_t height = 0;

    std::vector<uint8_t> exif;  // raw extension payloads, empty when absent
    std::vector<uint8_t> icc;
    std::vector<uint8_t> xmp;

    size_t hevcOffset = 0;  // where the first compact HEVC header begins
    size_t hevcSize = 0;    // bytes from there to the end of the picture data

    bool HasFourthPlane() const { return hasAlpha || isCmyk; }
    // chroma_format_idc of the colour stream: 0 gray, 1 4:2:0, 2 4:2:2, 3 4:4:4.
    uint32_t ChromaFormatIdc() const;
};

}  // namespace quill::bpg
