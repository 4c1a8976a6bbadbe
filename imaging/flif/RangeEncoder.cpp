/*
 * Produces the stream that RangeDecoder reads, emitting one byte per renormalization step while
 * holding back bytes that a later carry could still change.
 */
#include "RangeEncoder.h"

namespace quill::flif {

void RangeEncoder::ShiftOut() {
    // low_ holds up to 25 bits: bit 24 is a carry into the bytes already produced.
    const uint32_t byte = low_ >> 16;
    // A 0xFF byte is held back, since a carry would turn it into 0x00 and bump the byte before it.
    if (byte == 0xFF) {
        ++pendingFF_;
    } else {
        const uint32_t carry = byte >> 8;
        if (pendingByte_ >= 0) out_.push_back(char(uint8_t(pendingByte_ + carry)));
        // With a carry, each held 0xFF is written as 0x00 and the pending byte grows by one.
        for (; pendingFF_ > 0; --pendingFF_) out_.push_back(char(uint8_t(0xFF + carry)));
        pendingByte_ = int(byte & 0xFF);
    }
    // Keeps the low 16 bits and makes room for the next byte.
    low_ = (low_ & 0xFFFF) << 8;
}

void RangeEncoder::Encode(uint32_t s, bool bit) {
    if (bit) {
        low_ += range_ - s;
        range_ = s;
    } else {
        range_ -= s;
    }
    while (range_ <= kMinRange) {
        ShiftOut();
        range_ <<= 8;
    }
}

void RangeEncoder::WriteChance(uint16_t chance12, bool bit) {
    Encode(uint32_t((uint64_t(range_) * chance12 + 0x800) >> 12), bit);
}

void RangeEncoder::WriteUniform(bool bit) { Encode(range_ >> 1, bit); }

void RangeEncoder::Flush() {
    low_ += kMinRange - 1;
    for (int i = 0; i < 4; ++i) {
        range_ = kMinRange - 1;
        ShiftOut();
    }
}

}  // namespace quill::flif
