#pragma once
// Parses the BPG file header up to the first compact HEVC header: pixel format, flags, size,
// and the extension block (EXIF, ICC, XMP, animation control). Every length is checked
// against the bytes actually present.
#include <cstddef>
#include <cstdint>
#include <string>

#include "BpgHeader.h"

namespace quill::bpg {

class BpgHeaderParser {
public:
    static bool Parse(const uint8_t* data, size_t size, BpgHeader& out, std::string& error);

    // True when the data starts with the BPG magic.
    static bool HasSignature(const uint8_t* data, size_t size);

private:
    BpgHeaderParser(const uint8_t* data, size_t size, std::string& error)
        : data_(data)
        , size_(size)
        , error_(error) { }

    bool ParseFixedFields(BpgHeader& out);
    bool ParseExtensions(size_t end, BpgHeader& out);
    bool ParseAnimationControl(size_t end);
    // Reads a big-endian base-128 number (at most 2^30 as the format caps lengths).
    bool ReadUe7(const char* what, uint32_t& value);
    bool Fail(const std::string& message);

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    std::string& error_;
};

}  // namespace quill::bpg
