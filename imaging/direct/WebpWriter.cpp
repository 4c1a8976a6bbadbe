/*
 * Encodes an 8-bit PixelBuffer to WebP through libwebp and appends the result to `out`; deeper
 * images are first narrowed on a copy by Encode. EncodeEight checks depth, channel count and size,
 * then picks lossy, near-lossless or lossless from the quality setting. It imports the pixels,
 * expanding grey to RGB(A) first, and encodes into a memory writer through a progress hook that
 * can cancel. AddMetadata then rebuilds the bitstream in a mux container when ICC, EXIF or XMP
 * bytes are present. `out` is only appended to after every step has succeeded.
 */
#include "WebpWriter.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "DirectPath.h"
#include "QualityScale.h"

namespace quill {
namespace {

// Used by both the true lossless path and the near-lossless path, since each of them sets
// config.quality to it.
constexpr float kLosslessEffort = 75;

// Reaches OnProgress through picture.user_data; `cancelled` tells EncodeEight that a failed
// WebPEncode was a cancellation rather than an error.
struct HookContext {
    CodecProgress* progress;
    bool cancelled = false;
};

// Returning 0 makes libwebp abort the encode; once `cancelled` is set it stays set, so every later
// call also returns 0.
int OnProgress(int percent, const WebPPicture* picture) {
    auto* context = static_cast<HookContext*>(picture->user_data);
    if (context->progress && !context->progress->Report("Save/Image", percent, 100)) context->cancelled = true;
    return context->cancelled ? 0 : 1;
}

// Grey images are given to libwebp as RGB(A): it has no grey input.
std::vector<uint8_t> Expanded(const PixelBuffer& image) {
    // Only called for 1- or 2-channel images; when HasAlpha() is true the second sample becomes
    // the fourth byte, e.g. grey+alpha (10,255),(20,0) becomes 10,10,10,255,20,20,20,0.
    const bool alpha = image.HasAlpha();
    // Widened to size_t before multiplying, so the pixel count is computed in size_t.
    const size_t pixels = size_t(image.width) * image.height;
    std::vector<uint8_t> out(pixels * (alpha ? 4 : 3));
    const uint8_t* src = image.data.data();
    uint8_t* dst = out.data();
    for (size_t i = 0; i < pixels; ++i) {
        dst[0] = dst[1] = dst[2] = src[0];
        if (alpha) dst[3] = src[1];
        // The source advances by its own channel count, while the output always advances by a
        // packed 3 or 4 bytes.
        src += image.channels;
        dst += alpha ? 4 : 3;
    }
    return out;
}

}  // namespace

double WebpWriter::Quality(int quality) {
    // Fitted by bench/quality-fit.py (method 4). From 90 on lossy WebP is written at its best with
    // sharp RGB-to-YUV conversion, from kNearLosslessFrom on near-lossless (see NearLossless).
    static constexpr QualityPoint kQualities[] = {{1, 5},   {20, 20}, {30, 35}, {40, 45},  {50, 60},
                                                  {60, 65}, {70, 80}, {80, 90}, {90, 100}, {100, 100}};
    // Each pair maps a setting to libwebp's lossy quality (e.g. 70 gives 80, 80 gives 90);
    // SettingFor resolves settings that lie between the points.
    return SettingFor(quality, kQualities);
}

int WebpWriter::NearLossless(int quality) {
    // Near-lossless levels (100 is lossless, lower quantises more; libwebp acts in steps of 20),
    // fitted like Quality().
    static constexpr QualityPoint kLevels[] = {{kNearLosslessFrom, 40}, {94, 60}, {99, 80}};
    // The point values are returned directly, e.g. 91 gives level 40, 94 gives 60 and 99 gives 80;
    // anything in between is rounded to an int.
    return int(std::lround(SettingFor(quality, kLevels)));
}

bool WebpWriter::Encode(const PixelBuffer& image, const EncodeOptions& options, std::string& out, CodecProgress* progress,
                        std::string& error) {
    // A deeper image is narrowed on a copy, so the caller's buffer is left as it was.
    if (image.depth == 8) return EncodeEight(image, options, out, progress, error);
    PixelBuffer narrow = image;
    DirectPath::NarrowTo8Bits(narrow);
    return EncodeEight(narrow, options, out, progress, error);
}

bool WebpWriter::EncodeEight(const PixelBuffer& image, const EncodeOptions& options, std::string& out, CodecProgress* progress,
                             std::string& error) {
    // The comma expression sets `error` and returns false in a single statement, as every error
    // return here does.
    if (image.depth != 8 || image.channels < 1 || image.channels > 4)
        return error = "the WebP writer takes 8-bit images of 1 to 4 channels", false;
    // Checked before any libwebp allocation, so an oversized image fails with its own message.
    if (image.width > WEBP_MAX_DIMENSION || image.height > WEBP_MAX_DIMENSION)
        return error = "WebP holds at most " + std::to_string(WEBP_MAX_DIMENSION) + " pixels per side, not " +
                   std::to_string(image.width) + "x" + std::to_string(image.height),
               false;
    WebPConfig config;
    WebPPicture picture;
    if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) return error = "libwebp version mismatch", false;
    // Only 100 is lossless here; settings from 91 to 99 start out lossy and are switched to
    // lossless at the branch below.
    config.lossless = options.quality >= 100;
    // Lossless, libwebp reads the quality as effort: cwebp's default (75) writes within a few
    // percent of 100's size in a fraction of its time.
    config.quality = config.lossless ? kLosslessEffort : float(Quality(options.quality));
    // Set from 90 upward whichever coder is chosen below.
    config.use_sharp_yuv = options.quality >= kSharpYuvFrom;
    // Example: quality 95 becomes lossless with near_lossless taken from the points between 94
    // (60) and 99 (80), and effort 75.
    if (!config.lossless && options.quality >= kNearLosslessFrom) {
        config.lossless = 1;  // libwebp's near-lossless is its lossless coder after a light quantisation
        config.near_lossless = NearLossless(options.quality);
        config.quality = kLosslessEffort;
    }
    if (!WebPValidateConfig(&config)) return error = "libwebp refused quality " + std::to_string(options.quality), false;
    // libwebp's lossless coder works on ARGB pictures and its lossy coder on YUV, so the picture
    // layout follows the chosen coder.
    picture.use_argb = config.lossless;
    picture.width = int(image.width);
    picture.height = int(image.height);
    // The vector stays empty for 3 or 4 channels, and that emptiness is what selects image.data on
    // the next line.
    const std::vector<uint8_t> expanded = image.channels < 3 ? Expanded(image) : std::vector<uint8_t>{};
    const uint8_t* pixels = expanded.empty() ? image.data.data() : expanded.data();
    const bool alpha = image.HasAlpha();
    // Rows are taken as tightly packed, which holds both for Expanded's output and for a source
    // row of 3 or 4 bytes per pixel.
    const int stride = int(image.width) * (alpha ? 4 : 3);
    if (!(alpha ? WebPPictureImportRGBA(&picture, pixels, stride) : WebPPictureImportRGB(&picture, pixels, stride))) {
        // The picture is freed on failure as well, since the import may already have allocated
        // memory.
        WebPPictureFree(&picture);
        return error = "WebP picture of " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                   " could not be allocated",
               false;
    }
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    HookContext context{progress};
    picture.writer = WebPMemoryWrite;
    // Routes libwebp's output into `writer` through its custom pointer.
    picture.custom_ptr = &writer;
    picture.progress_hook = OnProgress;
    picture.user_data = &context;
    const bool ok = WebPEncode(&config, &picture) != 0;
    // The error code is read before WebPPictureFree resets the picture.
    const WebPEncodingError code = picture.error_code;
    WebPPictureFree(&picture);
    std::string encoded(reinterpret_cast<const char*>(writer.mem), writer.size);
    // The writer is cleared on every path, including cancellation and failure, once its bytes have
    // been copied out.
    WebPMemoryWriterClear(&writer);
    // Checked before `ok`, because a cancelled encode also returns failure.
    if (context.cancelled) return error = "cancelled", false;
    if (!ok) return error = "WebP encoding failed (libwebp error " + std::to_string(int(code)) + ")", false;
    // Metadata is added to the local copy, so `out` stays unchanged if this step fails.
    if (!AddMetadata(image, encoded, error)) return false;
    out += encoded;
    return true;
}

bool WebpWriter::AddMetadata(const PixelBuffer& image, std::string& encoded, std::string& error) {
    // Without metadata the plain bitstream is kept as it is.
    if (image.icc.empty() && image.exif.empty() && image.xmp.empty()) return true;
    WebPData bitstream{reinterpret_cast<const uint8_t*>(encoded.data()), encoded.size()};
    // Built with copy_data 0, so the mux refers to the bytes of `encoded` (and later of the
    // image's vectors); `encoded` is only overwritten after the mux has been deleted.
    WebPMux* mux = WebPMuxCreate(&bitstream, 0);
    if (!mux) return error = "WebP container could not be built", false;
    const std::pair<const char*, const std::vector<uint8_t>*> chunks[] = {
        {"ICCP", &image.icc}, {"EXIF", &image.exif}, {"XMP ", &image.xmp}};
    bool ok = true;
    for (const auto& [id, bytes] : chunks) {
        if (bytes->empty()) continue;
        WebPData data{bytes->data(), bytes->size()};
        // The short-circuit skips the remaining chunks once one of them has failed.
        ok = ok && WebPMuxSetChunk(mux, id, &data, 0) == WEBP_MUX_OK;
    }
    WebPData assembled{};
    ok = ok && WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK;
    WebPMuxDelete(mux);
    // On failure `encoded` keeps the bitstream unchanged; the assembled copy is freed either way.
    if (ok) encoded.assign(reinterpret_cast<const char*>(assembled.bytes), assembled.size);
    WebPDataClear(&assembled);
    // `error` is only assigned when `ok` is false.
    return ok || (error = "WebP metadata could not be added", false);
}

}  // namespace quill
