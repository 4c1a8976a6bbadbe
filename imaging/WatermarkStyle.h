#pragma once
// What a watermark is, as the program asks for it; no image library needed to carry it.
#include <string>

namespace quill {

struct WatermarkStyle {
    std::string text;       // drawn in white with a dark outline; or
    std::string imagePath;  // an image file, drawn as it is
    int position = 8;       // 0..8: top-left, top, top-right, left, centre, right, bottom-left, bottom, bottom-right
    int marginPct = 2;      // of the output's shorter side
    int opacityPct = 50;
    int sizePct = 20;  // the mark's width in percent of the output's width
    bool IsSet() const { return !text.empty() || !imagePath.empty(); }
};

}  // namespace quill
