#pragma once
// Plain format changes without ImageMagick: JPEG, PNG, TIFF and HEIF/AVIF decoded straight into
// 8-bit pixels and written as JPEG, PNG or WebP by the codec libraries themselves. Several times
// less work per file than ImageMagick's 16-bit pixel cache; everything else (other formats,
// resizes that need resampling, 16-bit outputs) stays with ImageMagick.
#include <optional>
#include <string>

#include "ImageCodec.h"
#include "SourceFacts.h"

namespace quill {

enum class DirectTarget { None, Jpeg, Png, Webp };

class DirectPath {
public:
    // Facts of a file the direct decoders read, judged by content; nullopt otherwise.
    static std::optional<SourceFacts> Inspect(const uint8_t* data, size_t size);
    // The direct writer of an output format name ("JPG", "PNG", "WEBP"...), None when there is none.
    static DirectTarget TargetFor(const std::string& formatName);
    // Whether `target` is written directly from this source: only where the result is what
    // ImageMagick would write (no alpha into JPEG, no 16-bit or palette PNG made 8-bit RGB).
    static bool Handles(const SourceFacts& facts, DirectTarget target);
    // The JPEG decoding scale (1, 2, 4 or 8) giving exactly width x height in the file's own
    // orientation, 1 for the full size of other sources; 0 when none does.
    static int ExactScale(const SourceFacts& facts, uint32_t width, uint32_t height);

    // Decodes to 8-bit samples; `notice` gets what the decoder wants the user told. A TIFF may
    // be given by `path` alone (data null): it is then read strip by strip from the file.
    static bool Decode(const uint8_t* data, size_t size, const std::string& path, const SourceFacts& facts, int scale,
                       PixelBuffer& out, CodecProgress* progress, std::string& notice, std::string& error);
    // Whether the writer of `target` takes these pixels (channels, depth).
    static bool Accepts(const PixelBuffer& pixels, DirectTarget target);
    static bool Encode(const PixelBuffer& pixels, DirectTarget target, const EncodeOptions& options, std::string& out,
                       CodecProgress* progress, std::string& error);
    // Turns decoded pixels upright by their EXIF orientation and resets the tag to match.
    static void TurnUpright(PixelBuffer& pixels, int orientation);

    // 16-bit sample to 8 bits, rounded (v / 257) as ImageMagick does, without a division.
    static uint8_t Narrow(uint32_t v) { return uint8_t(((v + 128) - ((v + 128) >> 8)) >> 8); }
    static void NarrowTo8Bits(PixelBuffer& pixels);
};

}  // namespace quill
