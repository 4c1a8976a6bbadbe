#pragma once
// Text formatting for a signal handler: no allocation, no locale, no locks, no stdio. Text is
// appended into a caller's fixed buffer and cut when it does not fit (always zero-terminated).
#include <cstddef>
#include <cstdint>

namespace catchhelper {

class FixedText {
public:
    FixedText(char* buffer, size_t size)
        : buffer_(buffer)
        , size_(size)
    {
        buffer_[0] = '\0';
    }

    FixedText& append(const char* text)
    {
        for (; text && *text && length_ + 1 < size_; ++text)
            buffer_[length_++] = *text;
        buffer_[length_] = '\0';
        return *this;
    }
    FixedText& appendDecimal(uint64_t value)
    {
        char digits[24];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        return appendReversed(digits, count);
    }
    // Exactly `width` hexadecimal digits (the low ones), zero-padded.
    FixedText& appendHex(uint64_t value, int width, bool upper)
    {
        const char* alphabet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
        char digits[16];
        for (int i = 0; i < width && i < 16; ++i, value >>= 4)
            digits[i] = alphabet[value & 0xF];
        return appendReversed(digits, width < 16 ? width : 16);
    }

    const char* text() const { return buffer_; }
    size_t length() const { return length_; }

private:
    FixedText& appendReversed(const char* digits, int count)
    {
        char forward[2] = {0, 0};
        while (count > 0) {
            forward[0] = digits[--count];
            append(forward);
        }
        return *this;
    }

    char* buffer_;
    size_t size_;
    size_t length_ = 0;
};

// The exception line of a crash report:
// "ExceptionCode:0x%08x,ExceptionFlags:0x%08x,SysName:%s,ExceptionAddress:0x%016llX,
// NumberParameters:0x%08x\n\n\n" (the address in the 16 upper-case digits of a 64-bit pointer).
inline void FormatExceptionLine(FixedText& out, uint32_t code, uint32_t flags, const char* sysName, uint64_t address,
                                uint32_t numberParameters)
{
    out.append("ExceptionCode:0x").appendHex(code, 8, false);
    out.append(",ExceptionFlags:0x").appendHex(flags, 8, false);
    out.append(",SysName:").append(sysName);
    out.append(",ExceptionAddress:0x").appendHex(address, 16, true);
    out.append(",NumberParameters:0x").appendHex(numberParameters, 8, false);
    out.append("\n\n\n");
}

}  // namespace catchhelper
