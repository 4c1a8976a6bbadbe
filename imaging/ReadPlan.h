#pragma once
// How ImageMagick is told to read a file: the coder chosen by content where the content is
// unambiguous, else by extension, with the per-format adjustments this ImageMagick needs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quill {

struct ReadPlan {
    std::string magick;           // coder name; empty lets ImageMagick decide
    std::string size;             // size hint for headerless formats ("1728x" for raw fax)
    std::string refusal;          // non-empty: do not read; the text says why
    std::string extract;          // region to decode ("WxH+X+Y"), for JPEG 2000 with an image offset
    bool byContent = false;       // the coder was chosen by an unambiguous signature
    bool dropEmptyAlpha = false;  // TGA: an alpha channel that is zero everywhere means "no alpha"

    static ReadPlan For(const uint8_t* data, size_t size, std::string_view extension);

private:
    static std::string ByContent(const uint8_t* data, size_t size);
    static std::string ByExtension(std::string_view extension);
};

}  // namespace quill
