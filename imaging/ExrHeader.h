#pragma once
// The header of an OpenEXR file, read far enough to refuse files that cannot hold the image
// their data window declares: the chunk offset table alone needs 8 bytes per chunk, so a tiny
// damaged file claiming a huge window is refused before the decoder allocates for it.
#include <cstddef>
#include <cstdint>
#include <string>

namespace quill {

class ExrHeader {
public:
    // Why the file must be refused; empty when it may be read (or is no OpenEXR file).
    static std::string Refusal(const uint8_t* data, size_t size);
};

}  // namespace quill
