#pragma once
// Image dimensions read from the first bytes of common formats, without any decoding. Used to
// refuse decompression bombs before a decoder allocates anything, and to probe files cheaply.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace quill {

struct HeaderInfo {
    std::string format;  // ImageMagick format name: "PNG", "JPEG", "GIF", "BMP", "WEBP"
    uint32_t width = 0;
    uint32_t height = 0;
};

class HeaderProbe {
public:
    static std::optional<HeaderInfo> Read(const uint8_t* data, size_t size);

private:
    static std::optional<HeaderInfo> Png(const uint8_t* data, size_t size);
    static std::optional<HeaderInfo> Jpeg(const uint8_t* data, size_t size);
    static std::optional<HeaderInfo> Gif(const uint8_t* data, size_t size);
    static std::optional<HeaderInfo> Bmp(const uint8_t* data, size_t size);
    static std::optional<HeaderInfo> Webp(const uint8_t* data, size_t size);
};

}  // namespace quill
