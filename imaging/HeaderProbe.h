#pragma once
// Image dimensions read from the first bytes of common formats, without any decoding. Used to
// refuse decompression bombs before a decoder allocates anything, and to probe files cheaply.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace quill {

struct HeaderInfo {
    std::string format;  // ImageMagick format name: "PNG", "JPEG", "GIF", "BMP", "WEBP", "J2K"...
    uint32_t width = 0;
    uint32_t height = 0;
};

// The image area of a JPEG 2000 codestream on its reference grid.
struct J2kArea {
    uint32_t width = 0, height = 0, x0 = 0, y0 = 0;
};

class HeaderProbe {
public:
    // `coder` is the ImageMagick coder the file is taken for; it enables probes of formats
    // without a signature of their own (TIM).
    static std::optional<HeaderInfo> Read(const uint8_t* data, size_t size, const std::string& coder = {});
    // A bare codestream or one inside a JP2 file.
    static std::optional<J2kArea> J2k(const uint8_t* data, size_t size);
    // Why the whole file `data` cannot hold the pixels its header declares (its compressed
    // data could not expand that far), or empty when it can or the format is not checked.
    static std::string ImplausibleSize(const uint8_t* data, size_t size);

private:
    static std::optional<HeaderInfo> J2kInfo(const uint8_t* data, size_t size);
    static std::optional<HeaderInfo> Tim(const uint8_t* data, size_t size);
    static std::optional<HeaderInfo> Png(const uint8_t* data, size_t size);
    static std::optional<HeaderInfo> Jpeg(const uint8_t* data, size_t size);
    static std::optional<HeaderInfo> Gif(const uint8_t* data, size_t size);
    static std::optional<HeaderInfo> Bmp(const uint8_t* data, size_t size);
    static std::optional<HeaderInfo> Webp(const uint8_t* data, size_t size);
};

}  // namespace quill
