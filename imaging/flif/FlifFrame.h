#pragma once
// One frame of planes as the decoder fills them. A constant plane holds no samples.
#include <cstdint>
#include <vector>

namespace quill::flif {

struct FlifPlane {
    uint32_t width = 0;
    int32_t value = 0;  // the value of a constant plane
    std::vector<int32_t> samples;

    bool Constant() const { return samples.empty(); }
    int32_t Get(uint32_t r, uint32_t c) const { return samples.empty() ? value : samples[size_t(r) * width + c]; }
    void Set(uint32_t r, uint32_t c, int32_t v) {
        if (!samples.empty()) samples[size_t(r) * width + c] = v;
    }
    void Allocate(uint32_t w, uint32_t h) {
        width = w;
        samples.assign(size_t(w) * h, value);
    }
};

struct FlifFrame {
    std::vector<FlifPlane> planes;
    int seenBefore = -1;          // index of an identical earlier frame, or -1
    std::vector<uint32_t> begin;  // per row: first coded column
    std::vector<uint32_t> end;    // per row: one past the last coded column
};

}  // namespace quill::flif
