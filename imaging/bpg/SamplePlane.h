#pragma once
// One decoded plane, cropped to its visible size, samples at the stream's bit depth.
#include <cstdint>
#include <vector>

namespace quill::bpg {

struct SamplePlane {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint16_t> samples;  // width * height, top row first

    uint16_t At(uint32_t x, uint32_t y) const { return samples[size_t(y) * width + x]; }
    const uint16_t* Row(uint32_t y) const { return samples.data() + size_t(y) * width; }

    bool operator==(const SamplePlane&) const = default;
};

}  // namespace quill::bpg
