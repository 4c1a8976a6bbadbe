/*
 * Decodes binary decisions, where the top s of the current range means 1 and the rest means 0.
 */
#include "RangeDecoder.h"

namespace quill::flif {

RangeDecoder::RangeDecoder(const uint8_t* data, size_t size)
    : data_(data)
    , size_(size) {
    // Three bytes fill the 24-bit window.
    for (int i = 0; i < 3; ++i) low_ = (low_ << 8) | NextByte();
}

uint32_t RangeDecoder::NextByte() {
    if (pos_ < size_) return data_[pos_++];
    ++overrun_;
    return 0;
}

bool RangeDecoder::Decide(uint32_t s) {
    bool bit;
    if (low_ >= range_ - s) {
        low_ -= range_ - s;
        range_ = s;
        bit = true;
    } else {
        range_ -= s;
        bit = false;
    }
    for (int i = 0; i < 2 && range_ <= kMinRange; ++i) {
        low_ = (low_ << 8) | NextByte();
        range_ <<= 8;
    }
    return bit;
}

// Scales the 12-bit chance to the range with rounding: range 2^24 and chance 2048 give s = 2^23.
bool RangeDecoder::ReadChance(uint16_t chance12) { return Decide(uint32_t((uint64_t(range_) * chance12 + 0x800) >> 12)); }

bool RangeDecoder::ReadUniform() { return Decide(range_ >> 1); }

}  // namespace quill::flif
