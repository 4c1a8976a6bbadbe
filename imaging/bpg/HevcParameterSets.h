#pragma once
// BPG stores only the few sequence parameters its encoder may vary, in a compact header before
// the HEVC data. This class reads that header and rebuilds the VPS and SPS NAL units a standard
// HEVC decoder needs; everything else is fixed by the format.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quill::bpg {

struct HevcCodingParams {
    uint32_t log2MinCbMinus3 = 0;
    uint32_t log2DiffMaxMinCb = 0;
    uint32_t log2MinTbMinus2 = 0;
    uint32_t log2DiffMaxMinTb = 0;
    uint32_t maxTransformDepthIntra = 0;
    bool sao = false;
    bool pcm = false;
    uint32_t pcmLumaDepthMinus1 = 0;
    uint32_t pcmChromaDepthMinus1 = 0;
    uint32_t log2MinPcmCbMinus3 = 0;
    uint32_t log2DiffMaxMinPcmCb = 0;
    bool pcmLoopFilterDisabled = false;
    bool strongIntraSmoothing = false;
    bool extensionPresent = false;
    bool rangeExtension = false;
    uint32_t rangeFlags = 0;  // the nine range-extension flags, first one in bit 8
};

struct StreamFormat {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t chromaFormatIdc = 0;
    uint32_t bitDepth = 8;
};

class HevcParameterSets {
public:
    // Parses one compact header (ue7 length, then its bits) at data[pos]; advances pos past it.
    static bool ParseCompactHeader(const uint8_t* data, size_t size, size_t& pos, HevcCodingParams& out, std::string& error);

    // NAL units with their 2-byte header and emulation prevention, without start code.
    static std::vector<uint8_t> BuildVps(const StreamFormat& format);
    static std::vector<uint8_t> BuildSps(const StreamFormat& format, const HevcCodingParams& params);

    // Inserts emulation-prevention bytes so that no start code can appear inside a NAL.
    static std::vector<uint8_t> EscapeRbsp(const std::vector<uint8_t>& rbsp);
};

}  // namespace quill::bpg
