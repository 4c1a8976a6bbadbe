#pragma once
// Writes MSB-first bit fields and Exp-Golomb codes, as HEVC parameter sets are coded.
#include <cstdint>
#include <vector>

namespace quill::bpg {

class BitWriter {
public:
    void WriteBits(uint32_t value, int count);  // count 0..32, low bits of value
    void WriteFlag(bool flag) { WriteBits(flag ? 1 : 0, 1); }
    void WriteUe(uint32_t value);
    // rbsp_trailing_bits: a one, then zeros up to the byte boundary.
    void WriteTrailingBits();

    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    int bitsInLastByte_ = 8;  // 8 means the last byte is full (or there is none)
};

}  // namespace quill::bpg
