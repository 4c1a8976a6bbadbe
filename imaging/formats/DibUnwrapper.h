#pragma once
// A DIB is a BMP file without its 14-byte file header (the Windows clipboard formats CF_DIB and
// CF_DIBV5 look the same). This unwrapper validates the info header and supplies the missing file
// header, so that the result is an ordinary BMP ("bmp" hint). DIBs whose pixels are a complete
// JPEG or PNG stream yield that stream instead.
#include <cstdint>
#include <string>

#include "ImageCodec.h"

namespace quill {

class DibUnwrapper : public IImageUnwrapper {
public:
    bool Unwrap(const uint8_t* data, size_t size, std::string& out, std::string& extensionHint, std::string& error) override;

    // The pixel-data offset counted from the start of the DIB (without the 14 file-header bytes).
    // Exposed for tests of the offset rules; false with `error` set when the header is invalid.
    static bool PixelOffset(const uint8_t* data, size_t size, uint64_t& offset, std::string& error);

    static constexpr uint64_t kMaxPixels = 1ull << 31;
};

}  // namespace quill
