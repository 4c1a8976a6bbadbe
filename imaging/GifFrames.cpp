#include "GifFrames.h"

#include <algorithm>
#include <cstring>

#include "ErrorText.h"
#include "MemoryBudget.h"

namespace quill {
namespace {

uint32_t Le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

// Bytes of a colour table announced by a packed field, 0 when there is none.
size_t TableBytes(uint8_t packed) { return packed & 0x80 ? 3u << ((packed & 7) + 1) : 0; }

// Skips a chain of data sub-blocks starting at `pos`; false when it runs past the end.
bool SkipSubBlocks(const uint8_t* data, size_t size, size_t& pos) {
    while (pos < size) {
        const size_t length = data[pos];
        pos += 1 + length;
        if (length == 0) return true;
    }
    return false;
}

}  // namespace

size_t GifFrames::FirstShown(const uint8_t* data, size_t size) {
    if (size < 13) return 1;
    const uint64_t screen = uint64_t(std::max(1u, Le16(data + 6))) * std::max(1u, Le16(data + 8));
    std::string ignored;
    size_t pos = 13 + TableBytes(data[10]), blocks = 0;
    uint64_t pixels = 0;  // of the blocks counted, each at its own size
    uint32_t delay = 0;   // of the graphic control extension before the next block
    bool looping = false;
    while (pos < size) {
        if (data[pos] == 0x21 && pos + 2 < size) {
            if (data[pos + 1] == 0xF9 && data[pos + 2] >= 4 && pos + 6 < size) delay = Le16(data + pos + 4);
            if (data[pos + 1] == 0xFF && data[pos + 2] == 11 && pos + 14 < size &&
                (std::memcmp(data + pos + 3, "NETSCAPE2.0", 11) == 0 || std::memcmp(data + pos + 3, "ANIMEXTS1.0", 11) == 0))
                looping = true;
            pos += 2;
            if (!SkipSubBlocks(data, size, pos)) break;
        } else if (data[pos] == 0x2C && pos + 10 < size) {
            pixels += uint64_t(Le16(data + pos + 5)) * Le16(data + pos + 7);
            // ImageMagick holds every block read, and the screen they are drawn on.
            if (blocks > 0 && !MemoryBudget::Allows(pixels + screen, 1, ignored)) break;
            ++blocks;
            if (delay > 0) return blocks;
            delay = 0;
            pos += 10 + TableBytes(data[pos + 9]) + 1;  // descriptor, local colours, LZW code size
            if (!SkipSubBlocks(data, size, pos)) break;
        } else {
            break;  // the trailer, or damage ImageMagick will report
        }
    }
    // No delay anywhere: a looping file is an animation whose viewers give each block a delay
    // of their own; otherwise every block belongs to the one picture.
    return looping ? 1 : std::max<size_t>(blocks, 1);
}

Image* GifFrames::Compose(Image* frames, std::string& error) {
    const RectangleInfo first = frames->page;
    const size_t width = first.width ? first.width : frames->columns, height = first.height ? first.height : frames->rows;
    const bool alone = !GetNextImageInList(frames);
    if (alone && first.x == 0 && first.y == 0 && width == frames->columns && height == frames->rows) return frames;
    ExceptionInfo* exception = AcquireExceptionInfo();
    Image* canvas = CloneImage(frames, width, height, MagickTrue, exception);
    if (!canvas) {
        error = ErrorText::FromMagick("cannot place the image on the GIF's logical screen", exception);
        DestroyExceptionInfo(exception);
        DestroyImageList(frames);
        return nullptr;
    }
    canvas->page = RectangleInfo{width, height, 0, 0};
    canvas->storage_class = DirectClass;
    canvas->matte = MagickTrue;
    canvas->background_color.opacity = TransparentOpacity;
    SetImageBackgroundColor(canvas);
    Image* saved = nullptr;  // the screen before a block that is to be taken away again
    for (Image* frame = frames; frame; frame = GetNextImageInList(frame)) {
        const RectangleInfo at{frame->columns, frame->rows, frame->page.x, frame->page.y};
        const bool last = !GetNextImageInList(frame);
        if (!last && frame->dispose == PreviousDispose) saved = CloneImage(canvas, 0, 0, MagickTrue, exception);
        frame->page = RectangleInfo{};
        CompositeImage(canvas, OverCompositeOp, frame, at.x, at.y);
        if (last) break;
        if (frame->dispose == BackgroundDispose) {
            Clear(canvas, at);
        } else if (frame->dispose == PreviousDispose && saved) {
            DestroyImage(canvas);
            canvas = saved;
            saved = nullptr;
        }
    }
    if (saved) DestroyImage(saved);
    DestroyExceptionInfo(exception);
    DestroyImageList(frames);
    return canvas;
}

// Restores an area to the transparent screen.
void GifFrames::Clear(Image* canvas, const RectangleInfo& area) {
    const ssize_t x0 = std::max<ssize_t>(area.x, 0), y0 = std::max<ssize_t>(area.y, 0);
    const ssize_t x1 = std::min<ssize_t>(area.x + ssize_t(area.width), ssize_t(canvas->columns));
    const ssize_t y1 = std::min<ssize_t>(area.y + ssize_t(area.height), ssize_t(canvas->rows));
    if (x0 >= x1) return;
    ExceptionInfo* exception = AcquireExceptionInfo();
    for (ssize_t y = y0; y < y1; ++y) {
        PixelPacket* p = GetAuthenticPixels(canvas, x0, y, size_t(x1 - x0), 1, exception);
        if (!p) break;
        std::fill_n(p, x1 - x0, PixelPacket{0, 0, 0, TransparentOpacity});
        SyncAuthenticPixels(canvas, exception);
    }
    DestroyExceptionInfo(exception);
}

}  // namespace quill
