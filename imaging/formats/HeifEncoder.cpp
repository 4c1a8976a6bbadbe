/*
 * Encodes one PixelBuffer into an AVIF or HEIC file in memory with libheif. Encode checks the
 * source and the memory budget, picks the output depth with OutputBits, and fills an interleaved
 * RGB(A) heif_image through FillPlane and Sample. It then configures the encoder from
 * LibheifQuality, ChromaFor and a fixed speed, encodes, attaches EXIF and XMP to the handle that
 * encoding returns, and writes the file through AppendTo. Metadata comes after encoding because it
 * is tied to that handle, and `out` is appended to only once the whole file exists.
 */
#include "HeifEncoder.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "ExifBlock.h"
#include "HeifPointers.h"
#include "QualityScale.h"

namespace quill {
namespace {

// Release functions for libheif's encoder and options objects, so every early return in Encode
// frees them.
struct EncoderDeleter {
    void operator()(heif_encoder* e) const { heif_encoder_release(e); }
};
struct OptionsDeleter {
    void operator()(heif_encoding_options* o) const { heif_encoding_options_free(o); }
};

// Encoder speed settings chosen so that a 12-megapixel photo takes a few seconds on two cores
// (see bench/README.md): aom's speed 0..9 (8: a quarter of speed 7's time, no larger), x265's
// presets (ultrafast: a third of the default's time, no larger at the same quality).
constexpr int kAomSpeed = 8;
constexpr const char* kX265Preset = "ultrafast";

// Turns a libheif error into false, with a message naming the step; a null or empty libheif
// message becomes "unknown error".
bool Check(heif_error e, const char* what, std::string& error) {
    if (e.code == heif_error_Ok) return true;
    error = std::string("libheif ") + what + ": " + (e.message && *e.message ? e.message : "unknown error");
    return false;
}

// heif_writer callback: it appends the bytes libheif hands over to the std::string passed as
// userdata, and the Ok result reports the write as done.
heif_error AppendTo(heif_context*, const void* data, size_t size, void* userdata) {
    static_cast<std::string*>(userdata)->append(static_cast<const char*>(data), size);
    return {heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

// Reads sample `i` of the source, scaled to 0..max.
uint32_t Sample(const PixelBuffer& image, size_t i, uint32_t max) {
    // 16-bit buffers are rescaled with rounding: 65535 becomes max (1023 at 10 bits), and 32768
    // becomes (32768·1023+32767)/65535 = 512.
    if (image.depth > 8) return (uint32_t(image.Samples16()[i]) * max + 32767) / 65535;
    const uint32_t v = image.data[i];
    // 8-bit samples go unchanged into an 8-bit plane; for 10 or 12 bits they are widened with
    // rounding, e.g. 128 at 10 bits gives (128·1023+127)/255 = 514.
    return max == 255 ? v : (v * max + 127) / 255;
}

// Interleaved RGB(A) plane at `bits`, grey sources spread over the three colours.
bool FillPlane(const PixelBuffer& image, int bits, heif_image* out, std::string& error) {
    // The plane gets four samples a pixel when the source has alpha, otherwise three.
    const uint32_t outChannels = image.HasAlpha() ? 4 : 3;
    if (!Check(heif_image_add_plane(out, heif_channel_interleaved, int(image.width), int(image.height), bits),
               "cannot allocate the image", error))
        return false;
    // libheif chooses the row stride, which may be wider than the packed row, so each row starts
    // at y·stride.
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(out, heif_channel_interleaved, &stride);
    if (!plane) return error = "libheif gave no pixel plane", false;
    const uint32_t max = (1u << bits) - 1;
    // One or two channels mean grey, with alpha as the second; grey is copied into R, G and B.
    const bool grey = image.channels <= 2;
    for (uint32_t y = 0; y < image.height; ++y) {
        uint8_t* row = plane + size_t(y) * size_t(stride);
        for (uint32_t x = 0; x < image.width; ++x) {
            const size_t src = (size_t(y) * image.width + x) * image.channels;
            uint32_t v[4] = {0, 0, 0, 0};
            // v holds four entries, enough because Encode has already rejected more than four
            // channels.
            for (uint32_t c = 0; c < image.channels; ++c) v[c] = Sample(image, src + c, max);
            // Alpha is the last source channel; without alpha px[3] is never written, because
            // outChannels is then 3.
            uint32_t px[4] = {v[0], grey ? v[0] : v[1], grey ? v[0] : v[2], image.HasAlpha() ? v[image.channels - 1] : max};
            for (uint32_t c = 0; c < outChannels; ++c) {
                const size_t at = size_t(x) * outChannels + c;
                // 8-bit planes take one byte a sample, deeper ones two with the low byte first, to
                // match the _LE chroma that Encode picks.
                if (bits == 8) {
                    row[at] = uint8_t(px[c]);
                } else {
                    row[2 * at] = uint8_t(px[c] & 0xFF);  // little-endian, as the chroma names say
                    row[2 * at + 1] = uint8_t(px[c] >> 8);
                }
            }
        }
    }
    return true;
}

}  // namespace

// Looks our 1..100 setting up in a per-encoder table through SettingFor and rounds it to libheif's
// integer quality. For example, HEIC at 95 meets the point {95, 75}, and AVIF at 100 gives 100.
// HEIC's points 40, 50 and 60 all give 35.
int HeifEncoder::LibheifQuality(Kind kind, int quality) {
    // Fitted by bench/quality-fit.py with the encoders' settings here (x265 ultrafast, aom speed 8).
    // AVIF from kFullChromaFrom on is written with full chroma (see ChromaFor), whose scale the
    // points from there on follow: 4:2:0 cannot reach JPEG's look at 95 at any setting.
    static constexpr QualityPoint kHeic[] = {{1, 5},   {20, 20}, {30, 30}, {40, 35}, {50, 35},  {60, 35},
                                             {70, 45}, {80, 50}, {90, 65}, {95, 75}, {100, 100}};
    static constexpr QualityPoint kAvif[] = {{1, 10},  {20, 40}, {30, 50}, {40, 55}, {50, 60}, {60, 60},
                                             {70, 75}, {80, 80}, {85, 88}, {90, 89}, {95, 95}, {100, 100}};
    return int(std::lround(kind == Kind::Avif ? SettingFor(quality, kAvif) : SettingFor(quality, kHeic)));
}

// AVIF switches to 4:4:4 at kFullChromaFrom: quality 85 gives "420" and 86 gives "444". HEIC
// always gets "420".
const char* HeifEncoder::ChromaFor(Kind kind, int quality) {
    return kind == Kind::Avif && quality >= kFullChromaFrom ? "444" : "420";
}

// 8-bit sources stay at 8 bits. Deeper ones get 10 for HEIC; for AVIF they get 12 only when
// significantBits is 12 or more, so a 16-bit buffer holding 14-bit data gets 12 and one holding
// 10-bit data gets 10.
int HeifEncoder::OutputBits(Kind kind, const PixelBuffer& image) {
    if (image.depth <= 8) return 8;
    if (kind == Kind::Heic) return 10;
    return image.significantBits >= 12 ? 12 : 10;
}

bool HeifEncoder::Encode(const PixelBuffer& image, const EncodeOptions& options, std::string& out, CodecProgress* progress,
                         std::string& error) {
    const char* name = kind_ == Kind::Avif ? "AVIF" : "HEIC";
    // Rejects empty sides, channel counts outside 1..4 and buffers shorter than ByteSize, so
    // FillPlane never reads past the data.
    if (image.width == 0 || image.height == 0 || image.channels < 1 || image.channels > 4 || image.data.size() < image.ByteSize())
        return error = std::string("no pixels to write as ") + name, false;
    // Working-memory estimate: 8256 × 5504 pixels × 20 bytes is about 866 MiB, and the message
    // reports it in whole MiB. A maxBytes of 0 turns the check off.
    const uint64_t need = uint64_t(image.width) * image.height * kWorkingBytesPerPixel;
    if (options.maxBytes && need > options.maxBytes)
        return error = std::string(name) + " encoding of " + std::to_string(image.width) + " \u00d7 " +
                   std::to_string(image.height) + " pixels needs about " + std::to_string(need >> 20) +
                   " MiB, more than the memory budget lets it hold in memory (" + std::to_string(options.maxBytes >> 20) +
                   " MiB)",
               false;
    // A cancel here comes before any libheif work and leaves `out` untouched.
    if (progress && !progress->Report("Save/Image", 0, 1)) return error = "cancelled", false;

    const int bits = OutputBits(kind_, image);
    const bool alpha = image.HasAlpha();
    // The _LE layouts store each 10- or 12-bit sample in two little-endian bytes, as FillPlane
    // writes them.
    const heif_chroma chroma = bits > 8 ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                        : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    heif_image* raw = nullptr;
    if (!Check(heif_image_create(int(image.width), int(image.height), heif_colorspace_RGB, chroma, &raw),
               "cannot create the image", error))
        return false;
    // From here each libheif object is owned by a unique_ptr, so every failing return below
    // releases what was made.
    heif::ImagePtr pixels(raw);
    if (!FillPlane(image, bits, pixels.get(), error)) return false;
    // The ICC profile is attached to the pixels as a raw "prof" profile; without one, no profile
    // is set.
    if (!image.icc.empty() &&
        !Check(heif_image_set_raw_color_profile(pixels.get(), "prof", image.icc.data(), image.icc.size()),
               "cannot attach the ICC profile", error))
        return false;

    heif::ContextPtr ctx(heif_context_alloc());
    if (!ctx) return error = "libheif cannot allocate a context", false;
    heif_encoder* rawEncoder = nullptr;
    const heif_compression_format format = kind_ == Kind::Avif ? heif_compression_AV1 : heif_compression_HEVC;
    // The message tells which compression format libheif found no encoder for.
    if (!Check(heif_context_get_encoder_for_format(ctx.get(), format, &rawEncoder),
               kind_ == Kind::Avif ? "has no AV1 encoder" : "has no HEVC encoder", error))
        return false;
    std::unique_ptr<heif_encoder, EncoderDeleter> encoder(rawEncoder);
    // Quality, chroma and speed are set in that order, and the first refusal ends the chain with a
    // message naming it. aom takes an integer "speed" and x265 a string "preset".
    if (!Check(heif_encoder_set_lossy_quality(encoder.get(), LibheifQuality(kind_, options.quality)), "refused the quality",
               error) ||
        !Check(heif_encoder_set_parameter_string(encoder.get(), "chroma", ChromaFor(kind_, options.quality)),
               "refused the chroma sampling", error) ||
        !Check(kind_ == Kind::Avif ? heif_encoder_set_parameter_integer(encoder.get(), "speed", kAomSpeed)
                                   : heif_encoder_set_parameter_string(encoder.get(), "preset", kX265Preset),
               "refused the speed setting", error))
        return false;

    std::unique_ptr<heif_encoding_options, OptionsDeleter> encoding(heif_encoding_options_alloc());
    // Asks libheif to store the alpha plane when the image carries one.
    encoding->save_alpha_channel = 1;
    heif_image_handle* rawHandle = nullptr;
    if (!Check(heif_context_encode_image(ctx.get(), pixels.get(), encoder.get(), encoding.get(), &rawHandle), "encoding failed",
               error))
        return false;
    heif::HandlePtr handle(rawHandle);
    // EXIF is copied so that the caller's buffer keeps its orientation tag while the file's copy
    // is reset.
    if (!image.exif.empty()) {
        std::vector<uint8_t> exif = image.exif;
        ExifBlock::ResetOrientation(exif);  // the pixels are upright: a reader must not turn them again
        if (!Check(heif_context_add_exif_metadata(ctx.get(), handle.get(), exif.data(), int(exif.size())),
                   "cannot add the EXIF block", error))
            return false;
    }
    if (!image.xmp.empty() &&
        !Check(heif_context_add_XMP_metadata(ctx.get(), handle.get(), image.xmp.data(), int(image.xmp.size())),
               "cannot add the XMP packet", error))
        return false;

    // Version-1 writer: AppendTo collects the file into `file`. `out` is extended only after the
    // last progress report, so a cancel or failure leaves it as it was.
    heif_writer writer{1, &AppendTo};
    std::string file;
    if (!Check(heif_context_write(ctx.get(), &writer, &file), "cannot write the file", error)) return false;
    if (progress && !progress->Report("Save/Image", 1, 1)) return error = "cancelled", false;
    out += file;
    return true;
}

}  // namespace quill
