#pragma once
// A GIF's first picture as viewers show it. A picture may be built of several image blocks
// shown without a pause between them (many-colour GIFs, images drawn in parts): every block up to
// the first that asks for a delay is drawn on the logical screen, each one's disposal applied
// before the next.
#include <magick/MagickCore.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace quill {

class GifFrames {
public:
    // How many image blocks make up the first shown picture: up to and including the first one
    // with a delay; when none has one, the first alone in a looping animation, else all of them;
    // fewer when their pixels together would exceed what one image may hold. At least 1.
    static size_t FirstShown(const uint8_t* data, size_t size);
    // Draws `frames` (a list as ImageMagick reads it, which this takes) on a transparent logical
    // screen as one image; null with `error` set when it cannot.
    static Image* Compose(Image* frames, std::string& error);

private:
    static void Clear(Image* canvas, const RectangleInfo& area);
};

}  // namespace quill
