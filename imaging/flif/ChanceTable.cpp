#include "ChanceTable.h"

namespace quill::flif {

ChanceTable::ChanceTable(uint32_t cutoff, uint32_t alphaDivisor) {
    constexpr uint64_t kOne = 1ull << 32;
    constexpr uint64_t kSize = 4096;
    const uint64_t alpha = 0xFFFFFFFFull / alphaDivisor;
    const uint64_t maxp = kSize - cutoff;
    auto& one = next_[1];
    auto& zero = next_[0];
    auto step = [&](uint64_t p) { return p + (((kOne - p) * alpha + kOne / 2) >> 32); };
    auto to12 = [&](uint64_t p) { return (kSize * p + kOne / 2) >> 32; };

    // Walk the chance from one half upwards as a run of ones would move it.
    uint64_t p = kOne / 2;
    uint64_t last = 0;
    for (uint64_t i = 0; i < kSize / 2; ++i) {
        uint64_t p8 = to12(p);
        if (p8 <= last) p8 = last + 1;
        if (last && last < kSize && p8 <= maxp) one[last] = uint16_t(p8);
        p = step(p);
        last = p8;
    }
    // Fill the chances that walk never reached.
    for (uint64_t i = kSize - maxp; i <= maxp; ++i) {
        if (one[i]) continue;
        p = step((i * kOne + kSize / 2) / kSize);
        uint64_t p8 = to12(p);
        if (p8 <= i) p8 = i + 1;
        if (p8 > maxp) p8 = maxp;
        one[i] = uint16_t(p8);
    }
    for (uint64_t i = 1; i < kSize; ++i) zero[i] = uint16_t(kSize - one[kSize - i]);
}

}  // namespace quill::flif
