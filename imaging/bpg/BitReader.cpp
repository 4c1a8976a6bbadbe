/*
 * Implements the bit reader. ReadBits takes bits most significant first from a running bit
 * position, and ReadUe builds Exp-Golomb values on top of it. Both share the sticky failure flag,
 * and neither rewinds.
 */
#include "BitReader.h"

namespace quill::bpg {

uint32_t BitReader::ReadBits(int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        uint32_t bit = 0;
        if (position_ < size_ * 8) {
            // Bit 0 of the stream is the top bit of byte 0. The shift by 7 minus the bit index
            // picks the next bit in that order.
            bit = (data_[position_ >> 3] >> (7 - (position_ & 7))) & 1;
            ++position_;
        } else {
            failed_ = true;
        }
        value = (value << 1) | bit;
    }
    return value;
}

uint32_t BitReader::ReadUe() {
    int leadingZeros = 0;
    while (!failed_ && ReadBits(1) == 0) {
        if (++leadingZeros > 31) {
            failed_ = true;
            return 0;
        }
    }
    if (failed_) return 0;
    // Example: the bits 0 0 1 0 1 give two leading zeros, then ReadBits(2) reads 01, so the value
    // is (1 << 2) - 1 + 1 = 4.
    const uint64_t value = (uint64_t(1) << leadingZeros) - 1 + ReadBits(leadingZeros);
    if (value > UINT32_MAX) {
        failed_ = true;
        return 0;
    }
    return uint32_t(value);
}

}  // namespace quill::bpg
