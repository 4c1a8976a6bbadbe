#pragma once
// Splits the HEVC data of a BPG file into NAL units and routes them to the colour stream
// (layer 0) or the alpha stream (layer 1). The alpha NALs are rewritten to layer 0 because a
// standard decoder only decodes the base layer. Only the first picture of each stream is kept,
// which is all a still conversion needs from an animation.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quill::bpg {

struct NalSpan {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

struct RoutedNals {
    std::vector<std::vector<uint8_t>> colour;
    std::vector<std::vector<uint8_t>> alpha;
    // The stream's last NAL is the last of the data, so a truncated file may have cut it short.
    bool colourEndsData = false;
    bool alphaEndsData = false;
};

class BpgNalRouter {
public:
    // Finds the NAL unit at or after `pos` (the first has no start code, the others begin
    // after 00 00 01) and moves `pos` past it. False at the end of the data.
    static bool Next(const uint8_t* data, size_t size, size_t& pos, NalSpan& nal);

    static bool Route(const uint8_t* data, size_t size, bool hasAlpha, RoutedNals& out, std::string& error);
};

}  // namespace quill::bpg
