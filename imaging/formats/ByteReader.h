#pragma once
// Bounds-checked reading of integers from a byte range. Every read past the end fails instead of
// touching memory outside the range, so parsers built on it need no separate length checks.
#include <cstddef>
#include <cstdint>

namespace quill {

class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size)
        : data_(data)
        , size_(size) { }

    size_t Size() const { return size_; }
    size_t Pos() const { return pos_; }
    size_t Remaining() const { return size_ - pos_; }
    const uint8_t* Here() const { return data_ + pos_; }

    bool Seek(uint64_t pos) {
        if (pos > size_) return false;
        pos_ = size_t(pos);
        return true;
    }
    bool Skip(uint64_t n) { return n <= Remaining() && Seek(pos_ + n); }

    bool U8(uint8_t& v) { return Read(1, false, v); }
    bool U16LE(uint16_t& v) { return Read(2, false, v); }
    bool U32LE(uint32_t& v) { return Read(4, false, v); }
    bool U16BE(uint16_t& v) { return Read(2, true, v); }
    bool U32BE(uint32_t& v) { return Read(4, true, v); }
    bool U64BE(uint64_t& v) { return Read(8, true, v); }
    bool I32LE(int32_t& v) {
        uint32_t u;
        if (!U32LE(u)) return false;
        v = int32_t(u);
        return true;
    }

    // Values at an absolute offset, without moving the cursor.
    static uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
    static uint32_t Le32(const uint8_t* p) {
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    static uint16_t Be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
    static uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

private:
    template <typename T> bool Read(size_t n, bool bigEndian, T& v) {
        if (n > Remaining()) return false;
        uint64_t r = 0;
        for (size_t i = 0; i < n; ++i) {
            const uint8_t b = data_[pos_ + (bigEndian ? i : n - 1 - i)];
            r = r << 8 | b;
        }
        pos_ += n;
        v = T(r);
        return true;
    }

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

}  // namespace quill
