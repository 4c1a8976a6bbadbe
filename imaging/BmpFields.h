#pragma once
// BMP header sizes no BMP version has are refused before any reader sees the file. (Bit fields
// and OS/2 2.x bitmaps, which ImageMagick's reader gets wrong, are read by our BmpDecoder.)
#include <cstddef>
#include <cstdint>
#include <string>

namespace quill {

class BmpFields {
public:
    // Why the file must be refused; empty when it may be read.
    static std::string Refusal(const uint8_t* data, size_t size);
};

}  // namespace quill
