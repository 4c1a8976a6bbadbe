/*
 * Encodes a PixelBuffer to JPEG XL in memory with libjxl. Encode picks lossless or a distance from
 * DistanceFor and checks the memory budget, with TileSide choosing tiles for large lossless
 * images. It then sets the basic information, the colour through SetColour and the metadata boxes
 * through AddBoxes before adding any frame. Frames go in as one whole image or as cropped tiles,
 * each followed by Drain, which pulls compressed output into a growing string; Finish trims it and
 * appends it to out. No path that fails reaches the append.
 */
#include "JxlEncoder.h"

#include <jxl/encode.h>
#include <jxl/thread_parallel_runner.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "ExifBlock.h"
#include "QualityScale.h"

namespace quill {
namespace {

struct EncoderDeleter {
    void operator()(::JxlEncoder* e) const { JxlEncoderDestroy(e); }
};
struct RunnerDeleter {
    void operator()(void* r) const { JxlThreadParallelRunnerDestroy(r); }
};

// libjxl's effort 1..9: 6 keeps a 12-megapixel photo to a few seconds on two cores at nearly
// the size effort 7 (its default) writes (see bench/README.md).
constexpr int kEffort = 6;

// Maps libjxl's error code to words for the message; other codes read "encoding failed".
const char* Describe(JxlEncoderError e) {
    switch (e) {
    case JXL_ENC_ERR_OOM:
        return "out of memory";
    case JXL_ENC_ERR_BAD_INPUT:
        return "the image data was refused";
    case JXL_ENC_ERR_NOT_SUPPORTED:
        return "the image layout is not supported";
    case JXL_ENC_ERR_API_USAGE:
        return "the encoder was called wrongly";
    default:
        return "encoding failed";
    }
}

// Always returns false, so callers can write `call == success || Fail(...)`.
bool Fail(::JxlEncoder* enc, const char* what, std::string& error) {
    error = std::string("libjxl ") + what + ": " + Describe(JxlEncoderGetError(enc));
    return false;
}

bool SetColour(::JxlEncoder* enc, const PixelBuffer& image, std::string& error) {
    // An attached ICC profile is stored as it is. Otherwise the image is declared sRGB, grey when
    // it has one or two channels.
    if (!image.icc.empty())
        return JxlEncoderSetICCProfile(enc, image.icc.data(), image.icc.size()) == JXL_ENC_SUCCESS ||
            Fail(enc, "refused the ICC profile", error);
    JxlColorEncoding srgb;
    JxlColorEncodingSetToSRGB(&srgb, image.channels <= 2 ? JXL_TRUE : JXL_FALSE);
    return JxlEncoderSetColorEncoding(enc, &srgb) == JXL_ENC_SUCCESS || Fail(enc, "refused sRGB", error);
}

// EXIF (orientation reset: the pixels are upright) and XMP as container boxes.
bool AddBoxes(::JxlEncoder* enc, const PixelBuffer& image, std::string& error) {
    if (image.exif.empty() && image.xmp.empty()) return true;
    // Boxes are switched on before any box is added.
    if (JxlEncoderUseBoxes(enc) != JXL_ENC_SUCCESS) return Fail(enc, "cannot store metadata", error);
    if (!image.exif.empty()) {
        std::vector<uint8_t> exif(4, 0);  // the box starts with the offset of the TIFF header: 0
        exif.insert(exif.end(), image.exif.begin(), image.exif.end());
        // ResetOrientation works on the TIFF part alone, so that part is edited in a copy and
        // copied back after the four offset bytes.
        std::vector<uint8_t> tiff(exif.begin() + 4, exif.end());
        ExifBlock::ResetOrientation(tiff);
        std::copy(tiff.begin(), tiff.end(), exif.begin() + 4);
        // JXL_FALSE stores the box uncompressed.
        if (JxlEncoderAddBox(enc, "Exif", exif.data(), exif.size(), JXL_FALSE) != JXL_ENC_SUCCESS)
            return Fail(enc, "cannot add the EXIF block", error);
    }
    if (!image.xmp.empty() && JxlEncoderAddBox(enc, "xml ", image.xmp.data(), image.xmp.size(), JXL_FALSE) != JXL_ENC_SUCCESS)
        return Fail(enc, "cannot add the XMP packet", error);
    // Tells libjxl that no further boxes follow.
    JxlEncoderCloseBoxes(enc);
    return true;
}

// Encodes what was handed to the encoder so far into `file` from `used` on.
bool Drain(::JxlEncoder* enc, std::string& file, size_t& used, CodecProgress* progress, int64_t done, int64_t total,
           std::string& error) {
    for (;;) {
        // next and avail describe the free tail of file. ProcessOutput moves next forward and
        // lowers avail, so used is worked out from what is left.
        auto* next = reinterpret_cast<uint8_t*>(file.data()) + used;
        size_t avail = file.size() - used;
        const JxlEncoderStatus status = JxlEncoderProcessOutput(enc, &next, &avail);
        used = file.size() - avail;
        // SUCCESS means all input handed in so far has been written out.
        if (status == JXL_ENC_SUCCESS) return true;
        if (status != JXL_ENC_NEED_MORE_OUTPUT) return Fail(enc, "encoding failed", error);
        if (progress && !progress->Report("Save/Image", done, total)) return error = "cancelled", false;
        // Doubling keeps the bytes written so far; writing resumes at used.
        file.resize(file.size() * 2);
    }
}

bool Finish(std::string& file, size_t used, std::string& out, CodecProgress* progress, std::string& error) {
    // Drops the unused tail of the buffer.
    file.resize(used);
    if (progress && !progress->Report("Save/Image", 1, 1)) return error = "cancelled", false;
    out += file;
    return true;
}

}  // namespace

float JxlEncoder::DistanceFor(int quality) {
    // Quality 100 or more gives distance 0, which Encode treats as lossless.
    if (quality >= 100) return 0.0f;
    // Fitted by bench/quality-fit.py; beyond its range libjxl's largest distance and a small one.
    static constexpr QualityPoint kDistances[] = {{1, kLargestDistance},
                                                  {20, 8.0},
                                                  {30, 6.0},
                                                  {40, 5.0},
                                                  {50, 3.5},
                                                  {60, 3.5},
                                                  {70, 2.5},
                                                  {80, 2.0},
                                                  {90, 0.7},
                                                  {95, 0.5},
                                                  {99, 0.3}};
    // E.g. quality 90 gives 0.7, 99 gives 0.3 and 1 gives kLargestDistance; the points for 50 and
    // 60 both give 3.5.
    return float(SettingFor(quality, kDistances));
}

uint32_t JxlEncoder::TileSide(const PixelBuffer& image, bool lossless, uint64_t maxBytes) {
    const uint64_t pixels = uint64_t(image.width) * image.height;
    // Tiles are used only for lossless output with a budget that the whole image would exceed; 0
    // means one whole frame.
    if (!lossless || !maxBytes || pixels * kLosslessBytesPerPixel <= maxBytes) return 0;
    // The compressed file grows beside the encoder (at most about the raw size, doubling).
    const uint64_t output = image.ByteSize();
    // Sides are tried from kLargestTile, halving down to kSmallestTile; the first whose working
    // memory plus the raw image size fits is used. If none fits, 0 is returned and Encode's budget
    // check then refuses the whole-frame estimate.
    for (uint32_t side = kLargestTile; side >= kSmallestTile; side /= 2)
        if (uint64_t(side) * side * kLosslessBytesPerPixel + output <= maxBytes) return side;
    return 0;
}

bool JxlEncoder::Encode(const PixelBuffer& image, const EncodeOptions& options, std::string& out, CodecProgress* progress,
                        std::string& error) {
    if (image.width == 0 || image.height == 0 || image.channels < 1 || image.channels > 4 || image.data.size() < image.ByteSize())
        return error = "no pixels to write as JXL", false;
    const bool lossless = DistanceFor(options.quality) == 0.0f;
    const uint32_t tile = TileSide(image, lossless, options.maxBytes);
    // With tiles, one tile's lossless working memory; otherwise the whole image at the lossless or
    // lossy cost a pixel.
    const uint64_t need = tile
        ? uint64_t(tile) * tile * kLosslessBytesPerPixel
        : uint64_t(image.width) * image.height * (lossless ? kLosslessBytesPerPixel : kWorkingBytesPerPixel);
    if (options.maxBytes && need > options.maxBytes)
        return error = "JXL encoding of " + std::to_string(image.width) + " \u00d7 " + std::to_string(image.height) +
                   " pixels needs about " + std::to_string(need >> 20) +
                   " MiB, more than the memory budget lets it hold in memory (" + std::to_string(options.maxBytes >> 20) +
                   " MiB)",
               false;
    if (progress && !progress->Report("Save/Image", 0, 1)) return error = "cancelled", false;

    std::unique_ptr<::JxlEncoder, EncoderDeleter> enc(JxlEncoderCreate(nullptr));
    std::unique_ptr<void, RunnerDeleter> runner(
        JxlThreadParallelRunnerCreate(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads()));
    if (!enc || !runner) return error = "libjxl cannot create its encoder", false;
    if (JxlEncoderSetParallelRunner(enc.get(), JxlThreadParallelRunner, runner.get()) != JXL_ENC_SUCCESS)
        return Fail(enc.get(), "cannot use threads", error);

    const float distance = DistanceFor(options.quality);
    // Deeper sources are written at 16 bits, the width of the buffer's samples.
    const uint32_t bits = image.depth > 8 ? 16 : 8;
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = image.width;
    info.ysize = image.height;
    info.bits_per_sample = bits;
    // Alpha is one extra channel at the same depth as the colour.
    info.num_color_channels = image.channels <= 2 ? 1 : 3;
    info.num_extra_channels = image.HasAlpha() ? 1 : 0;
    info.alpha_bits = image.HasAlpha() ? bits : 0;
    // Lossless keeps the pixels in the source's colour space; lossy lets libjxl code in a space of
    // its own.
    info.uses_original_profile = lossless ? JXL_TRUE : JXL_FALSE;
    if (JxlEncoderSetBasicInfo(enc.get(), &info) != JXL_ENC_SUCCESS) return Fail(enc.get(), "refused the image size", error);
    // Colour and boxes are set before the first frame is added.
    if (!SetColour(enc.get(), image, error) || !AddBoxes(enc.get(), image, error)) return false;

    JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(enc.get(), nullptr);
    if (!settings || JxlEncoderFrameSettingsSetOption(settings, JXL_ENC_FRAME_SETTING_EFFORT, kEffort) != JXL_ENC_SUCCESS)
        return Fail(enc.get(), "refused the effort", error);
    // Lossless mode ignores the distance.
    if (lossless ? JxlEncoderSetFrameLossless(settings, JXL_TRUE) != JXL_ENC_SUCCESS
                 : JxlEncoderSetFrameDistance(settings, distance) != JXL_ENC_SUCCESS)
        return error =
                   "libjxl refused distance " + std::to_string(distance) + " (quality " + std::to_string(options.quality) + ")",
               false;
    // The channel count comes from the buffer, so grey with alpha goes in as 2 channels while the
    // basic information says 1 colour and 1 extra.
    const JxlPixelFormat format{image.channels, bits > 8 ? JXL_TYPE_UINT16 : JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    // Output starts at an eighth of the raw size, at least 4096 bytes; Drain doubles it as needed.
    std::string file(std::max<size_t>(image.ByteSize() / 8, 4096), '\0');
    size_t used = 0;
    if (!tile) {
        if (JxlEncoderAddImageFrame(settings, &format, image.data.data(), image.ByteSize()) != JXL_ENC_SUCCESS)
            return Fail(enc.get(), "refused the pixels", error);
        // Closing the input first lets the single Drain finish the whole file.
        JxlEncoderCloseInput(enc.get());
        return Drain(enc.get(), file, used, progress, 0, 1, error) && Finish(file, used, out, progress, error);
    }
    // libjxl 0.7 holds a whole frame in its own planes (about 72 bytes a pixel when lossless), so
    // a large image is written as tiles: frames cropped to their place on the canvas that replace
    // what is under them. They are not an animation (no duration), so every reader shows the one
    // image they compose, pixel for pixel the source.
    const size_t pixelBytes = image.ByteSize() / (size_t(image.width) * image.height);
    // Rounded up: width 10000 with tile 4096 gives 3 across, the last tile 1808 wide.
    const uint32_t across = (image.width + tile - 1) / tile, down = (image.height + tile - 1) / tile;
    std::vector<uint8_t> part;
    for (uint32_t row = 0; row < down; ++row)
        for (uint32_t column = 0; column < across; ++column) {
            const uint32_t x0 = column * tile, y0 = row * tile;
            // Edge tiles are clipped to the image.
            const uint32_t w = std::min(tile, image.width - x0), h = std::min(tile, image.height - y0);
            JxlFrameHeader header;
            JxlEncoderInitFrameHeader(&header);
            header.layer_info.have_crop = JXL_TRUE;
            header.layer_info.crop_x0 = int32_t(x0);
            header.layer_info.crop_y0 = int32_t(y0);
            header.layer_info.xsize = w;
            header.layer_info.ysize = h;
            // Replace puts each tile over the canvas without mixing, and alpha is given the same
            // blending.
            header.layer_info.blend_info.blendmode = JXL_BLEND_REPLACE;
            if (JxlEncoderSetFrameHeader(settings, &header) != JXL_ENC_SUCCESS)
                return Fail(enc.get(), "refused a tile's place", error);
            if (image.HasAlpha() &&
                JxlEncoderSetExtraChannelBlendInfo(settings, 0, &header.layer_info.blend_info) != JXL_ENC_SUCCESS)
                return Fail(enc.get(), "refused a tile's alpha", error);
            // Copies the tile's rows out of the source into a packed buffer.
            part.resize(size_t(w) * h * pixelBytes);
            for (uint32_t y = 0; y < h; ++y)
                std::memcpy(part.data() + size_t(y) * w * pixelBytes,
                            image.data.data() + ((size_t(y0) + y) * image.width + x0) * pixelBytes, size_t(w) * pixelBytes);
            if (JxlEncoderAddImageFrame(settings, &format, part.data(), part.size()) != JXL_ENC_SUCCESS)
                return Fail(enc.get(), "refused the pixels", error);
            // The input is closed at the last tile, so its Drain completes the file.
            if (row + 1 == down && column + 1 == across) JxlEncoderCloseInput(enc.get());
            // Progress counts the tiles plus one final step that Finish reports: 3×2 tiles give a
            // total of 7.
            const int64_t done = row * across + column + 1, total = int64_t(across) * down + 1;
            // Each tile's output is collected before the next tile is added.
            if (!Drain(enc.get(), file, used, progress, done, total, error)) return false;
            if (progress && !progress->Report("Save/Image", done, total)) return error = "cancelled", false;
        }
    return Finish(file, used, out, progress, error);
}

}  // namespace quill
