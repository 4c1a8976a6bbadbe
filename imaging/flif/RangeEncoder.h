#pragma once
// 24-bit binary range encoder, the mirror of RangeDecoder. Carries are resolved with one
// pending byte plus a count of pending 0xFF bytes.
#include <cstdint>
#include <string>

namespace quill::flif {

class RangeEncoder {
public:
    explicit RangeEncoder(std::string& out)
        : out_(out) { }

    void WriteChance(uint16_t chance12, bool bit);
    void WriteUniform(bool bit);
    void Flush();

private:
    static constexpr uint32_t kMinRange = 1u << 16;
    void Encode(uint32_t s, bool bit);
    void ShiftOut();

    std::string& out_;
    uint32_t range_ = 1u << 24;
    uint32_t low_ = 0;
    int pendingByte_ = -1;
    uint32_t pendingFF_ = 0;
};

}  // namespace quill::flif
