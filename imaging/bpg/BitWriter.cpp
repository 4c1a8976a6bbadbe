/*
 * Packs bits most significant first into a growing byte vector, appending a zero byte whenever the
 * last one is full. WriteUe and WriteTrailingBits are built only from WriteBits, so the same bit
 * order holds throughout.
 */
#include "BitWriter.h"

namespace quill::bpg {

void BitWriter::WriteBits(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        if (bitsInLastByte_ == 8) {
            bytes_.push_back(0);
            bitsInLastByte_ = 0;
        }
        if ((value >> i) & 1) bytes_.back() |= uint8_t(0x80 >> bitsInLastByte_);
        ++bitsInLastByte_;
    }
}

void BitWriter::WriteUe(uint32_t value) {
    // Example: value 3 gives codeNum 4 (binary 100) and length 2, so the code is two zeros, then
    // the leading one, then the low bits 00.
    const uint64_t codeNum = uint64_t(value) + 1;
    int length = 0;
    while ((codeNum >> (length + 1)) != 0) ++length;
    WriteBits(0, length);
    // length + 1 bits of codeNum; split so that each call stays within 32 bits.
    WriteBits(uint32_t(codeNum >> length) & 1, 1);
    WriteBits(uint32_t(codeNum & ((uint64_t(1) << length) - 1)), length);
}

void BitWriter::WriteTrailingBits() {
    WriteBits(1, 1);
    // After the stop bit, a full byte needs no padding; otherwise zeros fill it up to the byte
    // boundary.
    if (bitsInLastByte_ != 8) WriteBits(0, 8 - bitsInLastByte_);
}

}  // namespace quill::bpg
