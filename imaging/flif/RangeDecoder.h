#pragma once
// 24-bit binary range decoder of the FLIF stream. Reading past the end feeds zero bytes and
// counts them, so that a truncated stream is detected instead of decoding garbage forever.
#include <cstddef>
#include <cstdint>

namespace quill::flif {

class RangeDecoder {
public:
    RangeDecoder(const uint8_t* data, size_t size);

    bool ReadChance(uint16_t chance12);  // chance of a 1 in 1/4096
    bool ReadUniform();
    // True once the decoder has consumed clearly more bytes than the stream holds.
    bool Overrun() const { return overrun_ > kSlack; }

private:
    static constexpr uint32_t kMinRange = 1u << 16;
    static constexpr size_t kSlack = 8;  // the encoder's flush may leave a few bytes unwritten
    bool Decide(uint32_t s);
    uint32_t NextByte();

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    size_t overrun_ = 0;
    uint32_t range_ = 1u << 24;
    uint32_t low_ = 0;
};

}  // namespace quill::flif
