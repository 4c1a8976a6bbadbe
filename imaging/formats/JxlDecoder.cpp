/*
 * Reads JPEG XL files with libjxl. Probe and Decode both check the signature with Opens and read
 * the basic information with ReadInfo on a throwaway decoder. Decode then checks the decode limits
 * and runs a second decoder, with a thread pool, over the whole input, subscribed to colour, image
 * and box events. At the colour event it asks for sRGB where that applies and records the profile
 * of the output pixels. The first frame fills one buffer, BoxReader gathers the EXIF and XMP boxes
 * as they arrive, and after the loop Exif() strips the box's offset and resets the orientation.
 */
#include "JxlDecoder.h"

#include <jxl/decode.h>
#include <jxl/thread_parallel_runner.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "ExifBlock.h"

namespace quill {
namespace {

struct DecoderDeleter {
    void operator()(::JxlDecoder* d) const { JxlDecoderDestroy(d); }
};
struct RunnerDeleter {
    void operator()(void* r) const { JxlThreadParallelRunnerDestroy(r); }
};
using DecoderPtr = std::unique_ptr<::JxlDecoder, DecoderDeleter>;

// Cap on one ICC profile or metadata box (64 MiB); anything larger is dropped rather than read.
constexpr size_t kMaxMetadataBytes = 64u << 20;

// Accepts the bare codestream and the container; any other result of the signature check fails
// with a message.
bool Opens(const uint8_t* data, size_t size, std::string& error) {
    const JxlSignature sig = JxlSignatureCheck(data, size);
    if (sig == JXL_SIG_CODESTREAM || sig == JXL_SIG_CONTAINER) return true;
    error = "not a JPEG XL file: no codestream or container signature at the start";
    return false;
}

// Basic information of the file, sides as shown (after the orientation is applied).
bool ReadInfo(::JxlDecoder* dec, const uint8_t* data, size_t size, JxlBasicInfo& info, std::string& error) {
    // Only basic information is subscribed, so ProcessInput stops at the first event.
    if (JxlDecoderSubscribeEvents(dec, JXL_DEC_BASIC_INFO) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(dec, data, size) != JXL_DEC_SUCCESS)
        return error = "libjxl cannot start decoding", false;
    // Closing the input marks the data as complete, so a truncated header reports NEED_MORE_INPUT,
    // which becomes the "ends inside its header" message.
    JxlDecoderCloseInput(dec);
    const JxlDecoderStatus status = JxlDecoderProcessInput(dec);
    if (status != JXL_DEC_BASIC_INFO || JxlDecoderGetBasicInfo(dec, &info) != JXL_DEC_SUCCESS)
        return error = status == JXL_DEC_NEED_MORE_INPUT ? "JPEG XL file ends inside its header" : "JPEG XL header is invalid",
               false;
    // Orientations from TRANSPOSE on turn the picture a quarter turn, so width and height change
    // places: a 4000×3000 image with orientation 6 is reported as 3000×4000.
    if (info.orientation >= JXL_ORIENT_TRANSPOSE) std::swap(info.xsize, info.ysize);
    return true;
}

bool IsPlainSrgb(::JxlDecoder* dec) {
    JxlColorEncoding c;
    // A data profile that libjxl can give only as ICC, not as an encoded profile, is not plain
    // sRGB.
    if (JxlDecoderGetColorAsEncodedProfile(dec, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &c) != JXL_DEC_SUCCESS) return false;
    // Plain means D65 with the sRGB transfer curve, and either grey or sRGB primaries; the
    // rendering intent is not looked at.
    return c.white_point == JXL_WHITE_POINT_D65 && c.transfer_function == JXL_TRANSFER_FUNCTION_SRGB &&
        (c.color_space == JXL_COLOR_SPACE_GRAY || (c.color_space == JXL_COLOR_SPACE_RGB && c.primaries == JXL_PRIMARIES_SRGB));
}

// A lossy image whose original profile is an ICC profile comes out as linear sRGB unless asked
// otherwise, which bands at 8 bits: ask for sRGB (colours outside sRGB are clipped).
void PreferSrgbOverLinear(::JxlDecoder* dec, const JxlBasicInfo& info) {
    JxlColorEncoding original;
    // Returns when the file keeps its original profile or when that profile is an encoded one, so
    // only a lossy file with an original ICC profile gets the preference.
    if (info.uses_original_profile ||
        JxlDecoderGetColorAsEncodedProfile(dec, nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL, &original) == JXL_DEC_SUCCESS)
        return;
    JxlColorEncoding srgb{};
    srgb.color_space = info.num_color_channels == 1 ? JXL_COLOR_SPACE_GRAY : JXL_COLOR_SPACE_RGB;
    srgb.white_point = JXL_WHITE_POINT_D65;
    srgb.primaries = JXL_PRIMARIES_SRGB;
    srgb.transfer_function = JXL_TRANSFER_FUNCTION_SRGB;
    srgb.rendering_intent = JXL_RENDERING_INTENT_PERCEPTUAL;
    // Takes effect because it is called at the colour-encoding event, before the pixels; its
    // result is ignored, so on refusal the default output stays.
    JxlDecoderSetPreferredColorProfile(dec, &srgb);
}

// The profile that describes the pixels as libjxl hands them out.
std::vector<uint8_t> DataProfile(::JxlDecoder* dec, const JxlPixelFormat& format) {
    // Plain sRGB leaves icc empty; any other data profile is fetched as ICC bytes, at the size
    // libjxl reports.
    if (IsPlainSrgb(dec)) return {};
    size_t n = 0;
    // A failed query, an empty profile or one over kMaxMetadataBytes all give no profile rather
    // than an error.
    if (JxlDecoderGetICCProfileSize(dec, &format, JXL_COLOR_PROFILE_TARGET_DATA, &n) != JXL_DEC_SUCCESS || n == 0 ||
        n > kMaxMetadataBytes)
        return {};
    std::vector<uint8_t> icc(n);
    if (JxlDecoderGetColorAsICCProfile(dec, &format, JXL_COLOR_PROFILE_TARGET_DATA, icc.data(), n) != JXL_DEC_SUCCESS) return {};
    return icc;
}

// Collects the content of the "Exif" and "xml " boxes as libjxl hands them over.
class BoxReader {
public:
    explicit BoxReader(::JxlDecoder* dec)
        : dec_(dec) { }

    // A new box first closes the previous one's buffer. JXL_TRUE asks for the decompressed type,
    // so a compressed box reports its inner type. Only the first "Exif" and the first "xml " box
    // are collected (their vector is still empty); other boxes get no buffer.
    void Begin() {
        Finish();
        JxlBoxType type;
        if (JxlDecoderGetBoxType(dec_, type, JXL_TRUE) != JXL_DEC_SUCCESS) return;
        if (std::memcmp(type, "Exif", 4) == 0 && exif_.empty())
            target_ = &exif_;
        else if (std::memcmp(type, "xml ", 4) == 0 && xmp_.empty())
            target_ = &xmp_;
        else
            return;
        // Starts at 4096 bytes, and Grow doubles the buffer as needed.
        target_->resize(4096);
        filled_ = 0;
        JxlDecoderSetBoxBuffer(dec_, target_->data(), target_->size());
    }
    // The buffer is full: give libjxl more room, up to the metadata limit.
    bool Grow() {
        if (!target_) return false;
        // ReleaseBoxBuffer returns the bytes left unwritten, so size minus that is what has been
        // filled, and the new buffer continues right after it.
        filled_ = target_->size() - JxlDecoderReleaseBoxBuffer(dec_);
        // From 4096 the buffer can double up to 64 MiB; the next request abandons the box and
        // leaves it empty.
        if (target_->size() * 2 > kMaxMetadataBytes) return Abandon(), false;
        target_->resize(target_->size() * 2);
        JxlDecoderSetBoxBuffer(dec_, target_->data() + filled_, target_->size() - filled_);
        return true;
    }
    void Finish() {
        if (!target_) return;
        // Trims the vector to the bytes libjxl wrote.
        target_->resize(target_->size() - JxlDecoderReleaseBoxBuffer(dec_));
        target_ = nullptr;
    }

    // The EXIF box starts with the offset of its TIFF header.
    std::vector<uint8_t> Exif() const {
        if (exif_.size() < 4) return {};
        // The first four bytes are a big-endian offset from their end to the TIFF header, so an
        // offset of 0 gives a skip of 4.
        const uint64_t skip = 4 + (uint64_t(exif_[0]) << 24 | uint64_t(exif_[1]) << 16 | uint64_t(exif_[2]) << 8 | exif_[3]);
        // At least the 8-byte TIFF header must follow the skip; anything shorter gives no EXIF.
        if (skip + 8 > exif_.size()) return {};
        std::vector<uint8_t> tiff(exif_.begin() + long(skip), exif_.end());
        // "II" with 42 in byte 2 (little-endian) or "MM" with 42 in byte 3 (big-endian).
        const bool valid =
            (tiff[0] == 'I' && tiff[1] == 'I' && tiff[2] == 42) || (tiff[0] == 'M' && tiff[1] == 'M' && tiff[3] == 42);
        if (!valid) return {};
        ExifBlock::ResetOrientation(tiff);
        return tiff;
    }
    const std::vector<uint8_t>& Xmp() const { return xmp_; }

private:
    void Abandon() {
        // Releasing the buffer and emptying the vector means a partly read box is never handed
        // out.
        JxlDecoderReleaseBoxBuffer(dec_);
        target_->clear();
        target_ = nullptr;
    }

    ::JxlDecoder* dec_;
    std::vector<uint8_t> exif_, xmp_;
    // Vector now receiving box bytes; null between boxes and for boxes that are not collected.
    std::vector<uint8_t>* target_ = nullptr;
    // Bytes already in target_ before the latest Grow.
    size_t filled_ = 0;
};

}  // namespace

bool JxlDecoder::Probe(const uint8_t* data, size_t size, ProbeResult& out, std::string& error) {
    if (!Opens(data, size, error)) return false;
    DecoderPtr dec(JxlDecoderCreate(nullptr));
    JxlBasicInfo info;
    if (!dec || !ReadInfo(dec.get(), data, size, info, error)) return false;
    out.width = info.xsize;
    out.height = info.ysize;
    // Anything above 8 bits a sample is reported as 16, the depth Decode gives it.
    out.depth = info.bits_per_sample > 8 ? 16 : 8;
    return true;
}

bool JxlDecoder::Decode(const uint8_t* data, size_t size, PixelBuffer& out, CodecProgress* progress, const DecodeLimits& limits,
                        std::string& error) {
    if (!Opens(data, size, error)) return false;
    DecoderPtr probe(JxlDecoderCreate(nullptr));
    JxlBasicInfo info;
    if (!probe || !ReadInfo(probe.get(), data, size, info, error)) return false;
    // The probe decoder is freed before the full decoder is made, so the two are never alive
    // together.
    probe.reset();
    const uint64_t w = info.xsize, h = info.ysize;
    // Grey or RGB, plus one for alpha: grey with alpha gives 2 and RGBA gives 4.
    const uint32_t channels = (info.num_color_channels == 1 ? 1 : 3) + (info.alpha_bits ? 1 : 0);
    const bool deep = info.bits_per_sample > 8;
    // The budget counts the output buffer plus libjxl's working planes: a 4000×3000 RGB 8-bit
    // image needs 12 M × (3 + 24) = 324 MB.
    const uint64_t bytes = w * h * (channels * (deep ? 2 : 1) + kWorkingBytesPerPixel);
    if (w == 0 || h == 0 || w > limits.maxDimension || h > limits.maxDimension || w * h > limits.maxPixels ||
        bytes > limits.maxBytes)
        return error =
                   "JPEG XL image size " + std::to_string(w) + "x" + std::to_string(h) + " is empty or exceeds the decode limits",
               false;
    if (progress && !progress->Report("Load/Image", 0, 1)) return error = "cancelled", false;

    DecoderPtr dec(JxlDecoderCreate(nullptr));
    std::unique_ptr<void, RunnerDeleter> runner(
        JxlThreadParallelRunnerCreate(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads()));
    if (!dec || !runner) return error = "libjxl cannot create its decoder", false;
    // Box events, with box decompression on, let the metadata arrive through BoxReader.
    const int events = JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE | JXL_DEC_BOX;
    if (JxlDecoderSubscribeEvents(dec.get(), events) != JXL_DEC_SUCCESS ||
        JxlDecoderSetParallelRunner(dec.get(), JxlThreadParallelRunner, runner.get()) != JXL_DEC_SUCCESS ||
        JxlDecoderSetDecompressBoxes(dec.get(), JXL_TRUE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(dec.get(), data, size) != JXL_DEC_SUCCESS)
        return error = "libjxl cannot start decoding", false;
    // Marks the buffer as the whole file, so libjxl reports NEED_MORE_INPUT instead of waiting for
    // more.
    JxlDecoderCloseInput(dec.get());

    out = PixelBuffer{};
    out.width = uint32_t(w);
    out.height = uint32_t(h);
    out.channels = channels;
    out.depth = deep ? 16 : 8;
    // Depth above 8 bits is kept as significant bits up to 16; a 12-bit file gets a 16-bit buffer
    // with significantBits 12.
    out.significantBits = deep ? std::min(info.bits_per_sample, 16u) : 8;
    // Native-endian samples with packed rows (alignment 0), so the layout matches ByteSize.
    const JxlPixelFormat format{channels, deep ? JXL_TYPE_UINT16 : JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    BoxReader boxes(dec.get());
    bool haveImage = false;
    for (;;) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(dec.get());
        if (status == JXL_DEC_ERROR) return error = "JPEG XL data is invalid or damaged", false;
        if (status == JXL_DEC_NEED_MORE_INPUT) {
            if (haveImage) break;  // metadata boxes after the image may be cut off: the pixels are complete
            return error = "JPEG XL file ends before its image is complete", false;
        }
        // SUCCESS means every subscribed event has been delivered.
        if (status == JXL_DEC_SUCCESS) break;
        if (status == JXL_DEC_COLOR_ENCODING) {
            PreferSrgbOverLinear(dec.get(), info);
            // Read after the preference is set, so the profile describes the pixels as they will
            // be delivered.
            out.icc = DataProfile(dec.get(), format);
        } else if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
            if (haveImage) break;  // the next frame of an animation: only the first is read
            size_t need = 0;
            // The size must equal ByteSize for the upright sides from ReadInfo; any other size is
            // an error rather than a resize.
            if (JxlDecoderImageOutBufferSize(dec.get(), &format, &need) != JXL_DEC_SUCCESS || need != out.ByteSize())
                return error = "libjxl asks for an output buffer of an unexpected size", false;
            out.data.resize(need);
            if (JxlDecoderSetImageOutBuffer(dec.get(), &format, out.data.data(), need) != JXL_DEC_SUCCESS)
                return error = "libjxl refused the output buffer", false;
        } else if (status == JXL_DEC_FULL_IMAGE) {
            haveImage = true;  // metadata boxes may still follow
        } else if (status == JXL_DEC_BOX) {
            boxes.Begin();
        } else if (status == JXL_DEC_BOX_NEED_MORE_OUTPUT) {
            boxes.Grow();  // past the metadata limit the rest of the box is skipped
        }
        // Progress is 0 of 2 until the image is done, then 1 of 2 while the boxes after it are
        // read.
        if (progress && !progress->Report("Load/Image", haveImage ? 1 : 0, 2)) return error = "cancelled", false;
    }
    // Closes a box that was still open when the loop ended.
    boxes.Finish();
    if (!haveImage) return error = "JPEG XL file holds no image", false;
    // Exif() parses the box only now that it is complete.
    out.exif = boxes.Exif();
    out.xmp = boxes.Xmp();
    if (progress) progress->Report("Load/Image", 1, 1);
    return true;
}

}  // namespace quill
