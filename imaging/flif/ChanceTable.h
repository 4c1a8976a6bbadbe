#pragma once
// Adaptation table of the 12-bit bit chances: after coding bit b with chance c the chance
// becomes Next(b, c). Built from a cutoff and an update rate like the format defines it.
#include <array>
#include <cstdint>

namespace quill::flif {

class ChanceTable {
public:
    static constexpr uint32_t kDefaultCutoff = 2;
    static constexpr uint32_t kDefaultDivisor = 19;

    ChanceTable(uint32_t cutoff = kDefaultCutoff, uint32_t alphaDivisor = kDefaultDivisor);
    uint16_t Next(bool bit, uint16_t chance) const { return next_[bit][chance]; }

private:
    std::array<std::array<uint16_t, 4096>, 2> next_{};
};

}  // namespace quill::flif
