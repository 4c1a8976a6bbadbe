/*
 * Develops camera raw files with LibRaw into 16-bit upright sRGB buffers, falling back to the
 * embedded preview. Decode opens the buffer and checks the camera against LibRaw's list. It then
 * runs Develop: size checks, unpack, dcraw_process and an in-memory image. On any failure other
 * than cancellation, it recycles the LibRaw object, reopens the data, decodes the thumbnail and
 * records the reason in notice_. ProgressBridge carries LibRaw's progress callbacks to the
 * caller's CodecProgress and carries cancellation back. Each successful path rebuilds EXIF and
 * copies XMP from the metadata LibRaw read.
 */
#include "RawDecoder.h"

#include <libraw/libraw.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <strings.h>

#include "ExifBlock.h"
#include "JpegReader.h"
#include "PixelTransform.h"

namespace quill {
namespace {

// A raw file smaller than this holds no image LibRaw could develop.
constexpr size_t kMinRawBytes = 64;
// Number of steps reported to CodecProgress; LibRaw stages are mapped onto 1..20.
constexpr int kProgressStages = 20;
// Even lossy raw codecs need more than a bit per pixel; a smaller file lacks its pixels
// (LibRaw would otherwise develop whatever follows the header into a garbage picture).
constexpr uint64_t kMinBytesPerRawPixelInverse = 8;

// Shared by Decode and OnProgress for one decode. Once the caller asks to stop, cancelled stays
// set, so every later callback also stops LibRaw.
struct ProgressBridge {
    CodecProgress* progress = nullptr;
    int stage = 0;
    bool cancelled = false;
};

int OnProgress(void* user, LibRaw_progress stage, int, int) {
    auto* b = static_cast<ProgressBridge*>(user);
    // For a stage that is a single bit, the trailing zero count plus one gives its position,
    // capped at 20; stage 8 gives step 4. max keeps the reported step from going backwards.
    b->stage = std::max(b->stage, std::min(kProgressStages, std::countr_zero(unsigned(stage)) + 1));
    if (b->progress && !b->progress->Report("Load/Image", b->stage, kProgressStages)) b->cancelled = true;
    return b->cancelled ? 1 : 0;  // non-zero makes LibRaw stop with LIBRAW_CANCELLED_BY_CALLBACK
}

std::string CameraName(const libraw_iparams_t& id) {
    // Normalised names are used only when both make and model have one, so normalised and raw
    // names are never mixed.
    const bool normalized = id.normalized_make[0] && id.normalized_model[0];
    return std::string(normalized ? id.normalized_make : id.make) + " " + (normalized ? id.normalized_model : id.model);
}

// A camera-list entry reads "Make Model", optionally " / Alias / Alias" and " (notes)".
bool ListEntryNames(const std::string& entry, const std::string& name, const std::string& make) {
    // Parenthesised notes are cut off first. Each " / "-separated part is then compared
    // case-insensitively: the first part as it stands, later aliases with the make prefixed. So
    // "Make ModelA / ModelB" matches both "Make ModelA" and "Make ModelB".
    const std::string models = entry.substr(0, entry.find(" ("));
    size_t start = 0;
    for (bool first = true;; first = false) {
        const size_t end = models.find(" / ", start);
        const std::string part = models.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (strcasecmp((first ? part : make + part).c_str(), name.c_str()) == 0) return true;
        if (end == std::string::npos) return false;
        start = end + 3;
    }
}

// DNG is self-describing; other formats need LibRaw to know the body for correct colours.
bool CameraKnown(const libraw_iparams_t& id) {
    if (id.dng_version != 0) return true;
    const std::string name = CameraName(id);
    // The make keeps its trailing space, so aliases can be prefixed directly. With no space in the
    // name, find gives npos, npos + 1 wraps to 0, and the make is empty.
    const std::string make = name.substr(0, name.find(' ') + 1);
    // A linear scan of LibRaw's null-terminated camera list, done on every check.
    for (const char** c = LibRaw::cameraList(); c && *c; ++c)
        if (ListEntryNames(*c, name, make)) return true;
    return false;
}

std::string LibRawError(const char* step, int code) { return std::string(step) + ": " + libraw_strerror(code); }

bool Open(LibRaw& raw, const uint8_t* data, size_t size, std::string& error) {
    // Tiny inputs are refused before LibRaw sees them.
    if (size < kMinRawBytes) {
        error = "RAW file too short: " + std::to_string(size) + " bytes";
        return false;
    }
    const int rc = raw.open_buffer(const_cast<uint8_t*>(data), size);
    if (rc != LIBRAW_SUCCESS) {
        error = LibRawError("RAW file not recognised by LibRaw", rc);
        return false;
    }
    return true;
}

// Refuses empty sizes and sizes over any limit. The products are computed in 64 bits, so large
// dimensions do not wrap.
bool WithinLimits(uint64_t w, uint64_t h, uint64_t bytesPerPixel, const DecodeLimits& limits, std::string& error) {
    if (w == 0 || h == 0 || w > limits.maxDimension || h > limits.maxDimension || w * h > limits.maxPixels ||
        w * h * bytesPerPixel > limits.maxBytes) {
        error = "RAW image size " + std::to_string(w) + "x" + std::to_string(h) + " is empty or exceeds the decode limits";
        return false;
    }
    return true;
}

std::string ExifDate(time_t t) {
    // A missing (zero) or negative timestamp yields an empty string.
    if (t <= 0) return {};
    std::tm tm{};
    localtime_r(&t, &tm);  // LibRaw builds the timestamp from the camera's local time
    char text[20];
    // The 19-character date and its terminator fill the 20-byte buffer.
    std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &tm);
    return text;
}

std::vector<uint8_t> BuildExif(const libraw_data_t& d) {
    ExifBlock exif;
    exif.AddAscii(0x010F, d.idata.make);
    exif.AddAscii(0x0110, d.idata.model);
    exif.AddShort(0x0112, 1);
    exif.AddAscii(0x0132, ExifDate(d.other.timestamp));
    const float shutter = d.other.shutter;
    // Times below one second are written as 1/n, so 0.004 s becomes 1/250. Longer times are
    // written in tenths, so 2.5 s becomes 25/10. Zero and out-of-range values are left out.
    if (shutter > 0 && shutter < 1) exif.AddRational(0x829A, 1, uint32_t(std::lround(1 / shutter)), true);
    if (shutter >= 1 && shutter < 1e5f) exif.AddRational(0x829A, uint32_t(std::lround(shutter * 10)), 10, true);
    // Aperture and focal length are stored in tenths (5.6 becomes 56/10); the bounds keep the
    // rounded numerator within uint32_t.
    if (d.other.aperture > 0 && d.other.aperture < 1000)
        exif.AddRational(0x829D, uint32_t(std::lround(d.other.aperture * 10)), 10, true);
    // ISO is written only when it fits an unsigned 16-bit value.
    if (d.other.iso_speed > 0 && d.other.iso_speed < 65536) exif.AddShort(0x8827, uint16_t(d.other.iso_speed), true);
    exif.AddAscii(0x9003, ExifDate(d.other.timestamp), true);
    if (d.other.focal_len > 0 && d.other.focal_len < 1e5f)
        exif.AddRational(0x920A, uint32_t(std::lround(d.other.focal_len * 10)), 10, true);
    exif.AddAscii(0xA434, d.lens.Lens, true);
    return exif.Serialize();
}

void CarryMetadata(const libraw_data_t& d, PixelBuffer& out) {
    out.exif = BuildExif(d);
    // XMP is copied only when present and shorter than 16 << 20 bytes.
    if (d.idata.xmpdata && d.idata.xmplen > 0 && d.idata.xmplen < (16u << 20))
        out.xmp.assign(d.idata.xmpdata, d.idata.xmpdata + d.idata.xmplen);
}

bool Develop(LibRaw& raw, uint64_t fileSize, PixelBuffer& out, const DecodeLimits& limits, std::string& error) {
    auto& p = raw.imgdata.params;
    // These parameters must be set before dcraw_process, which reads them.
    p.use_camera_wb = 1;
    p.output_color = 1;  // sRGB primaries
    p.output_bps = 16;
    p.gamm[0] = 1 / 2.4;  // sRGB curve instead of dcraw's BT.709 default
    p.gamm[1] = 12.92;
    p.user_flip = -1;  // turn upright as the camera says
    // The raw sensor size is checked at 8 bytes per pixel before unpack runs.
    const uint64_t rawPixels = uint64_t(raw.imgdata.sizes.raw_width) * raw.imgdata.sizes.raw_height;
    if (!WithinLimits(raw.imgdata.sizes.raw_width, raw.imgdata.sizes.raw_height, 8, limits, error)) return false;
    // A 6000x4000 sensor (24 million pixels) needs a file of at least 3 million bytes.
    if (fileSize * kMinBytesPerRawPixelInverse < rawPixels) {
        error = "RAW pixel data missing: " + std::to_string(fileSize) + " bytes cannot hold " +
            std::to_string(raw.imgdata.sizes.raw_width) + "x" + std::to_string(raw.imgdata.sizes.raw_height) + " raw pixels";
        return false;
    }
    int rc = raw.unpack();
    if (rc != LIBRAW_SUCCESS) return error = LibRawError("RAW data unpacking failed", rc), false;
    rc = raw.dcraw_process();
    if (rc != LIBRAW_SUCCESS) return error = LibRawError("RAW development failed", rc), false;
    // The image is released through LibRaw's own function on every return path.
    std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> img(raw.dcraw_make_mem_image(&rc),
                                                                                       LibRaw::dcraw_clear_mem);
    if (!img) return error = LibRawError("RAW output failed", rc), false;
    // Only 16-bit bitmaps of 1 or 3 colours match the requested output. The developed size is
    // rechecked against the limits, since it can differ from the raw size.
    if (img->type != LIBRAW_IMAGE_BITMAP || (img->colors != 3 && img->colors != 1) || img->bits != 16) {
        error = "RAW output has an unexpected layout: " + std::to_string(img->colors) + " colours, " + std::to_string(img->bits) +
            " bits";
        return false;
    }
    if (!WithinLimits(img->width, img->height, img->colors * 2u, limits, error)) return false;
    out = PixelBuffer{};
    out.width = img->width;
    out.height = img->height;
    out.channels = img->colors;
    out.depth = out.significantBits = 16;
    // The byte count must equal width * height * colours * 2 exactly before anything is copied.
    if (img->data_size != out.ByteSize()) {
        error = "RAW output size mismatch: " + std::to_string(img->data_size) + " bytes for " + std::to_string(img->width) + "x" +
            std::to_string(img->height);
        return false;
    }
    out.data.assign(img->data, img->data + img->data_size);  // LibRaw writes native-endian samples
    return true;
}

// Maps LibRaw flip values to EXIF orientations; any other flip, including 0, leaves the preview as
// it is.
int ExifOrientationOfFlip(int flip) {
    switch (flip) {
    case 3:
        return 3;
    case 5:
        return 8;
    case 6:
        return 6;
    default:
        return 1;
    }
}

bool DecodeThumb(LibRaw& raw, PixelBuffer& out, const DecodeLimits& limits, std::string& error) {
    int rc = raw.unpack_thumb();
    if (rc != LIBRAW_SUCCESS) return error = LibRawError("no usable embedded preview", rc), false;
    const auto& t = raw.imgdata.thumbnail;
    // JPEG previews go through JpegReader with the same limits. Bitmap previews are accepted only
    // as 8-bit RGB whose byte count matches the size.
    if (t.tformat == LIBRAW_THUMBNAIL_JPEG) {
        if (!t.thumb || t.tlength == 0) return error = "embedded preview is empty", false;
        if (!JpegReader::Decode(reinterpret_cast<const uint8_t*>(t.thumb), t.tlength, out, limits, error)) return false;
    } else if (t.tformat == LIBRAW_THUMBNAIL_BITMAP) {
        std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> img(raw.dcraw_make_mem_thumb(&rc),
                                                                                           LibRaw::dcraw_clear_mem);
        if (!img || img->bits != 8 || img->colors != 3 || uint64_t(img->width) * img->height * 3 != img->data_size)
            return error = "embedded bitmap preview is unusable", false;
        out = PixelBuffer{};
        out.width = img->width;
        out.height = img->height;
        out.channels = 3;
        out.data.assign(img->data, img->data + img->data_size);
    } else {
        return error = "embedded preview has an unsupported format (" + std::to_string(int(t.tformat)) + ")", false;
    }
    // Both JPEG and bitmap previews are turned upright here from the flip LibRaw reported.
    PixelTransform::Orient(out, ExifOrientationOfFlip(raw.imgdata.sizes.flip));
    return true;
}

}  // namespace

bool RawDecoder::Probe(const uint8_t* data, size_t size, ProbeResult& out, std::string& error) {
    auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);  // large object: keep it off the stack
    raw->set_dataerror_handler(nullptr, nullptr);
    if (!Open(*raw, data, size, error)) return false;
    // Fills iwidth and iheight without unpacking any pixels.
    raw->adjust_sizes_info_only();
    out.width = raw->imgdata.sizes.iwidth;
    out.height = raw->imgdata.sizes.iheight;
    if (out.width == 0 || out.height == 0) return error = "RAW file has no image size", false;
    return true;
}

bool RawDecoder::DecodePreview(const uint8_t* data, size_t size, PixelBuffer& out, const DecodeLimits& limits,
                               std::string& error) {
    auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    raw->set_dataerror_handler(nullptr, nullptr);
    if (!Open(*raw, data, size, error) || !DecodeThumb(*raw, out, limits, error)) return false;
    CarryMetadata(raw->imgdata, out);
    return true;
}

bool RawDecoder::Decode(const uint8_t* data, size_t size, PixelBuffer& out, CodecProgress* progress, const DecodeLimits& limits,
                        std::string& error) {
    // Cleared first, so a full development or a failure leaves no stale notice.
    notice_.clear();
    auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    ProgressBridge bridge{progress};
    raw->set_progress_handler(OnProgress, &bridge);
    raw->set_dataerror_handler(nullptr, nullptr);  // errors are reported through return codes
    // A cancel during opening is reported as "cancelled" rather than as LibRaw's error.
    if (!Open(*raw, data, size, error)) return bridge.cancelled ? (error = "cancelled", false) : false;

    const std::string camera = CameraName(raw->imgdata.idata);
    std::string why;
    // An unknown body skips development entirely and goes straight to the preview.
    if (!CameraKnown(raw->imgdata.idata)) {
        why = "camera '" + camera + "' is not supported by LibRaw " + LibRaw::version();
    } else if (Develop(*raw, size, out, limits, why)) {
        CarryMetadata(raw->imgdata, out);
        return true;
    }
    // A cancellation is never turned into a preview fallback.
    if (bridge.cancelled) return error = "cancelled", false;
    // The raw data cannot be developed: fall back to the embedded preview.
    std::string previewError;
    // Resets the LibRaw object, so the file is opened again from scratch for the thumbnail.
    raw->recycle();
    if (!Open(*raw, data, size, previewError) || !DecodeThumb(*raw, out, limits, previewError)) {
        // On failure, the error carries both reasons: why development failed, then why the preview
        // failed.
        error = why + "; " + previewError;
        return false;
    }
    notice_ = why + ": the embedded preview (" + std::to_string(out.width) + "x" + std::to_string(out.height) + ") was used";
    CarryMetadata(raw->imgdata, out);
    return true;
}

}  // namespace quill
