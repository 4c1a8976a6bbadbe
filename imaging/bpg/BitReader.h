#pragma once
// Reads MSB-first bit fields and Exp-Golomb codes from a byte range. Reading past the end
// yields zeros and sets a sticky failure flag, so callers check once after a group of fields.
#include <cstddef>
#include <cstdint>

namespace quill::bpg {

class BitReader {
public:
    BitReader(const uint8_t* data, size_t size)
        : data_(data)
        , size_(size) { }

    uint32_t ReadBits(int count);  // count 0..32
    bool ReadFlag() { return ReadBits(1) != 0; }
    // Unsigned Exp-Golomb; codes longer than 32 bits mark the reader as failed.
    uint32_t ReadUe();

    bool Failed() const { return failed_; }
    size_t BitPosition() const { return position_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;  // in bits
    bool failed_ = false;
};

}  // namespace quill::bpg
