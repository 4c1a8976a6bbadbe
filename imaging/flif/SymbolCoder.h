#pragma once
// The integer codings of the FLIF stream, written once for both directions: an IO object
// either reads bits (ignoring the proposed bit) or writes the proposed bit, and returns it.
//   Uni  - context-free binary search over a..b;
//   Nz   - near-zero coding of a..b (a <= 0 <= b) with zero, sign, exponent and mantissa bits;
//   Gnz  - Nz shifted so that any range a..b can be coded.
#include <array>
#include <cstdint>
#include <cstdlib>

#include "ChanceTable.h"
#include "RangeDecoder.h"
#include "RangeEncoder.h"

namespace quill::flif {

// One set of adaptive chances for Nz coding, in its initial state.
struct NzContext {
    static constexpr int kBits = 32;
    uint16_t zero = 1000;
    uint16_t sign = 2048;
    std::array<uint16_t, 2 * kBits> exp{};
    std::array<uint16_t, kBits> mant{};

    NzContext() {
        static constexpr uint16_t kExp[] = {1000, 1200, 1500, 1750, 2000, 2300, 2800, 2400, 2300};
        static constexpr uint16_t kMant[] = {1900, 1850, 1800, 1750, 1650, 1600, 1600};
        for (int e = 0; e < kBits; ++e) {
            const uint16_t c = e < 9 ? kExp[e] : 2048;
            exp[2 * e] = exp[2 * e + 1] = c;
            mant[e] = e < 7 ? kMant[e] : 2048;
        }
    }
};

class DecodeIO {
public:
    DecodeIO(RangeDecoder& rac, const ChanceTable& table)
        : rac_(rac)
        , table_(table) { }
    bool Bit(uint16_t& chance, bool) {
        const bool bit = rac_.ReadChance(chance);
        chance = table_.Next(bit, chance);
        return bit;
    }
    bool Uniform(bool) { return rac_.ReadUniform(); }
    RangeDecoder& Rac() { return rac_; }

private:
    RangeDecoder& rac_;
    const ChanceTable& table_;
};

class EncodeIO {
public:
    EncodeIO(RangeEncoder& rac, const ChanceTable& table)
        : rac_(rac)
        , table_(table) { }
    bool Bit(uint16_t& chance, bool bit) {
        rac_.WriteChance(chance, bit);
        chance = table_.Next(bit, chance);
        return bit;
    }
    bool Uniform(bool bit) {
        rac_.WriteUniform(bit);
        return bit;
    }

private:
    RangeEncoder& rac_;
    const ChanceTable& table_;
};

inline int FloorLog2(uint32_t v) {
    int e = -1;
    while (v) {
        v >>= 1;
        ++e;
    }
    return e;
}

template <class IO> int CodeUni(IO& io, int a, int b, int value = 0) {
    while (a < b) {
        const int mid = a + (b - a) / 2;
        if (io.Uniform(value > mid))
            a = mid + 1;
        else
            b = mid;
    }
    return a;
}

template <class IO> int CodeNz(IO& io, NzContext& cx, int a, int b, int value = 0) {
    if (a == b) return a;
    if (io.Bit(cx.zero, value == 0)) return 0;
    const bool positive = (a < 0 && b > 0) ? io.Bit(cx.sign, value > 0) : b > 0;
    const int amax = positive ? b : -a;
    const uint32_t av = uint32_t(std::abs(value));
    const int emax = FloorLog2(uint32_t(amax));
    const int ve = FloorLog2(av);
    int e = 0;
    for (; e < emax; ++e)
        if (io.Bit(cx.exp[2 * e + (positive ? 1 : 0)], e == ve)) break;
    int have = 1 << e;
    for (int pos = e; pos > 0;) {
        --pos;
        const int withOne = have | (1 << pos);
        if (withOne > amax) continue;
        if (io.Bit(cx.mant[pos], (av >> pos) & 1)) have = withOne;
    }
    return positive ? have : -have;
}

template <class IO> int CodeGnz(IO& io, NzContext& cx, int a, int b, int value = 0) {
    if (a > 0) return CodeNz(io, cx, 0, b - a, value - a) + a;
    if (b < 0) return CodeNz(io, cx, a - b, 0, value - b) + b;
    return CodeNz(io, cx, a, b, value);
}

}  // namespace quill::flif
