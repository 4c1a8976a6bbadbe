/*
 * Decodes the primary image of a HEIF/AVIF file with libheif into a PixelBuffer, together with its
 * ICC profile, EXIF and XMP. Probe and Decode both open the file through OpenPrimary. Decode
 * checks the size against the limits before decoding and forwards libheif's progress through
 * ProgressBridge. It then copies the interleaved plane and tone-maps PQ or HLG pixels, and the
 * tone mapper's message becomes the notice.
 */
#include "HeifDecoder.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "ExifBlock.h"
#include "HdrToneMapper.h"
#include "HeifPointers.h"

namespace quill {
namespace {

using heif::ContextPtr;
using heif::HandlePtr;
using heif::ImagePtr;

struct OptionsDeleter {
    void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};

// Caps on one ICC profile or metadata block, and on how many metadata IDs are listed.
constexpr size_t kMaxMetadataBytes = 64u << 20;
constexpr int kMaxMetadataBlocks = 64;

bool Check(heif_error e, const char* what, std::string& error) {
    if (e.code == heif_error_Ok) return true;
    error = std::string("HEIF ") + what + " failed: " + (e.message ? e.message : "unknown error");
    return false;
}

// Opens the file and its primary image. `data` must outlive the context.
bool OpenPrimary(const uint8_t* data, size_t size, ContextPtr& ctx, HandlePtr& handle, std::string& error) {
    // The box type sits at bytes 4..7 of the first box, after its 32-bit size. Other data is
    // rejected before any context is allocated.
    if (size < 12 || std::memcmp(data + 4, "ftyp", 4) != 0) {
        error = "not a HEIF/AVIF file: no 'ftyp' box at the start";
        return false;
    }
    ctx.reset(heif_context_alloc());
    if (!ctx) {
        error = "HEIF context allocation failed";
        return false;
    }
    if (!Check(heif_context_read_from_memory_without_copy(ctx.get(), data, size, nullptr), "container parsing", error))
        return false;
    heif_image_handle* h = nullptr;
    if (!Check(heif_context_get_primary_image_handle(ctx.get(), &h), "primary image lookup", error)) return false;
    handle.reset(h);
    return true;
}

// Shared with libheif's callbacks through progress_user_data. OnStart stores the step count, and
// OnProgress reports each step and records a refusal; Decode reads that flag only after
// heif_decode_image returns.
struct ProgressBridge {
    CodecProgress* progress = nullptr;
    int total = 0;
    bool cancelled = false;
};

void OnStart(heif_progress_step, int max, void* user) { static_cast<ProgressBridge*>(user)->total = max; }
void OnProgress(heif_progress_step, int done, void* user) {
    auto* b = static_cast<ProgressBridge*>(user);
    if (b->progress && !b->progress->Report("Load/Image", done, b->total)) b->cancelled = true;
}
// Does nothing; Decode makes the final report itself.
void OnEnd(heif_progress_step, void*) { }

void CopyColorProfile(heif_image_handle* handle, PixelBuffer& out) {
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
    // Only embedded ICC profiles are copied. An nclx-only profile leaves `icc` empty and is read
    // instead by TransferOf.
    if (type != heif_color_profile_type_prof && type != heif_color_profile_type_rICC) return;
    const size_t n = heif_image_handle_get_raw_color_profile_size(handle);
    if (n == 0 || n > kMaxMetadataBytes) return;
    out.icc.resize(n);
    // A failed read leaves no half-filled profile behind.
    if (heif_image_handle_get_raw_color_profile(handle, out.icc.data()).code != heif_error_Ok) out.icc.clear();
}

// Copies the first metadata block of `type` (and content type, when given).
std::vector<uint8_t> ReadMetadata(heif_image_handle* handle, const char* type, const char* contentType) {
    heif_item_id ids[kMaxMetadataBlocks];
    // At most 64 IDs are listed. A block that is empty, too large, of another content type or
    // unreadable is skipped in favour of the next.
    const int n = heif_image_handle_get_list_of_metadata_block_IDs(handle, type, ids, kMaxMetadataBlocks);
    for (int i = 0; i < n; ++i) {
        if (contentType && std::strcmp(heif_image_handle_get_metadata_content_type(handle, ids[i]), contentType) != 0) continue;
        const size_t size = heif_image_handle_get_metadata_size(handle, ids[i]);
        if (size == 0 || size > kMaxMetadataBytes) continue;
        std::vector<uint8_t> block(size);
        if (heif_image_handle_get_metadata(handle, ids[i], block.data()).code == heif_error_Ok) return block;
    }
    return {};
}

// The HEIF Exif item starts with a 4-byte big-endian offset to the TIFF header.
std::vector<uint8_t> ExifFromItem(std::vector<uint8_t> item) {
    if (item.size() < 4) return {};
    // An offset of 6 gives skip 10, so the TIFF header starts at item[10]. The +8 check guarantees
    // a full header for the byte-order test below.
    const uint64_t skip = 4 + (uint64_t(item[0]) << 24 | uint64_t(item[1]) << 16 | uint64_t(item[2]) << 8 | item[3]);
    if (skip + 8 > item.size()) return {};
    std::vector<uint8_t> exif(item.begin() + long(skip), item.end());
    const bool tiff = (exif[0] == 'I' && exif[1] == 'I' && exif[2] == 42) || (exif[0] == 'M' && exif[1] == 'M' && exif[3] == 42);
    if (!tiff) return {};
    // Orientation becomes 1, so the EXIF does not ask readers to turn the decoded pixels again.
    ExifBlock::ResetOrientation(exif);
    return exif;
}

struct Transfer {
    bool pq = false, hlg = false, bt2020 = false;
};

Transfer TransferOf(heif_image_handle* handle) {
    heif_color_profile_nclx* nclx = nullptr;
    // Without an nclx profile every flag stays false, so the image is treated as SDR and no
    // primaries conversion is done.
    if (heif_image_handle_get_nclx_color_profile(handle, &nclx).code != heif_error_Ok || !nclx) return {};
    Transfer t{nclx->transfer_characteristics == heif_transfer_characteristic_ITU_R_BT_2100_0_PQ,
               nclx->transfer_characteristics == heif_transfer_characteristic_ITU_R_BT_2100_0_HLG,
               nclx->color_primaries == heif_color_primaries_ITU_R_BT_2020_2_and_2100_0};
    heif_nclx_color_profile_free(nclx);
    return t;
}

// Camera HEIF may carry HDR (PQ or HLG transfer): tone-map it to SDR sRGB and say so.
std::string MapHdr(heif_image_handle* handle, PixelBuffer& out) {
    const Transfer transfer = TransferOf(handle);
    const bool pq = transfer.pq, bt2020 = transfer.bt2020;
    if (!pq && !transfer.hlg) return {};
    const char* name = pq ? "PQ" : "HLG";
    // Apply refuses 8-bit buffers, which happens for an HDR image whose luma has 8 bits. The
    // pixels then stay as decoded, and only the notice says so.
    if (!HdrToneMapper::Apply(out, pq ? HdrToneMapper::Transfer::PQ : HdrToneMapper::Transfer::HLG, bt2020))
        return std::string("HDR image (") + name + " transfer) shown without tone mapping";
    out.icc.clear();  // the pixels are sRGB now, whatever profile described the HDR signal
    return std::string("HDR image (") + name + " transfer) tone-mapped to SDR sRGB";
}

// Copies the interleaved plane into `out`, widening more than 8 bits to the full 16-bit range.
// 8-bit rows are appended as they are: no pass zeroing the buffer first.
void CopyPixels(const uint8_t* plane, int stride, int bits, PixelBuffer& out) {
    const size_t rowSamples = size_t(out.width) * out.channels;
    out.data.clear();
    if (bits <= 8) {
        out.data.reserve(out.ByteSize());
        for (uint32_t y = 0; y < out.height; ++y) {
            const uint8_t* row = plane + size_t(y) * size_t(stride);
            // Each row copies exactly RowBytes bytes, dropping any padding the stride adds.
            out.data.insert(out.data.end(), row, row + out.RowBytes());
        }
        return;
    }
    out.data.resize(out.ByteSize());
    const uint32_t max = (1u << bits) - 1;
    uint16_t* dst = out.Samples16();
    for (uint32_t y = 0; y < out.height; ++y) {
        const uint8_t* row = plane + size_t(y) * size_t(stride);
        for (size_t i = 0; i < rowSamples; ++i) {
            const uint32_t v = uint32_t(row[2 * i] | row[2 * i + 1] << 8);  // little-endian chroma layout
            // Samples above max are clamped, then scaled with rounding. At 10 bits max is 1023, so
            // 1023 becomes 65535 and 512 becomes 32800. The product stays below 2^32 even at 16
            // bits.
            dst[y * rowSamples + i] = uint16_t((std::min(v, max) * 65535u + max / 2) / max);
        }
    }
}

}  // namespace

bool HeifDecoder::Probe(const uint8_t* data, size_t size, ProbeResult& out, std::string& error) {
    ContextPtr ctx;
    HandlePtr handle;
    if (!OpenPrimary(data, size, ctx, handle, error)) return false;
    out.width = uint32_t(heif_image_handle_get_width(handle.get()));
    out.height = uint32_t(heif_image_handle_get_height(handle.get()));
    // Reports 16-bit depth for any luma above 8 bits, without regard to the 8-bit setting that
    // Decode uses.
    out.depth = heif_image_handle_get_luma_bits_per_pixel(handle.get()) > 8 ? 16 : 8;
    if (out.width == 0 || out.height == 0) {
        error = "HEIF primary image has no size";
        return false;
    }
    return true;
}

bool HeifDecoder::Decode(const uint8_t* data, size_t size, PixelBuffer& out, CodecProgress* progress, const DecodeLimits& limits,
                         std::string& error) {
    notice_.clear();
    ContextPtr ctx;
    HandlePtr handle;
    if (!OpenPrimary(data, size, ctx, handle, error)) return false;

    const uint64_t w = uint64_t(std::max(0, heif_image_handle_get_width(handle.get())));
    const uint64_t h = uint64_t(std::max(0, heif_image_handle_get_height(handle.get())));
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get());
    const int lumaBits = heif_image_handle_get_luma_bits_per_pixel(handle.get());
    const Transfer transfer = TransferOf(handle.get());
    // HDR images are not narrowed even when eightBit_ is set, because the tone mapper needs 16-bit
    // samples. Deeper luma is capped at 16 bits.
    const bool narrow = eightBit_ && !transfer.pq && !transfer.hlg;
    const int bits = lumaBits > 8 && !narrow ? std::min(lumaBits, 16) : 8;
    const uint32_t channels = alpha ? 4 : 3;
    // Limits use the handle's size before decoding. A 4000x3000 image with alpha and 10-bit luma
    // needs 4000*3000*4*2 = 96,000,000 bytes.
    const uint64_t bytes = w * h * channels * (bits > 8 ? 2 : 1);
    if (w == 0 || h == 0 || w > limits.maxDimension || h > limits.maxDimension || w * h > limits.maxPixels ||
        bytes > limits.maxBytes) {
        error = "HEIF image size " + std::to_string(w) + "x" + std::to_string(h) + " is empty or exceeds the decode limits";
        return false;
    }

    ProgressBridge bridge{progress};
    std::unique_ptr<heif_decoding_options, OptionsDeleter> options(heif_decoding_options_alloc());
    options->start_progress = OnStart;
    options->on_progress = OnProgress;
    options->end_progress = OnEnd;
    options->progress_user_data = &bridge;
    options->convert_hdr_to_8bit = narrow ? 1 : 0;
    // Gives the caller a chance to cancel before the costly decode begins.
    if (progress && !progress->Report("Load/Image", 0, 1)) {
        error = "cancelled";
        return false;
    }
    const heif_chroma chroma = bits > 8 ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                        : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    heif_image* img = nullptr;
    if (!Check(heif_decode_image(handle.get(), &img, heif_colorspace_RGB, chroma, options.get()), "image decoding", error))
        return false;
    ImagePtr image(img);
    // A cancel requested during decoding takes effect only here, after the whole image was
    // decoded.
    if (bridge.cancelled) {
        error = "cancelled";
        return false;
    }
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int iw = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int ih = heif_image_get_height(image.get(), heif_channel_interleaved);
    // The plane may be smaller than the handle but not larger, so the limit checks above still
    // bound the buffer.
    if (!plane || iw <= 0 || ih <= 0 || uint64_t(iw) > w || uint64_t(ih) > h) {
        error = "HEIF decoder returned no usable pixel plane (" + std::to_string(iw) + "x" + std::to_string(ih) + ")";
        return false;
    }
    // The plane's real sample range, clamped to 9..16, sets significantBits and the widening
    // divisor used by CopyPixels.
    const int planeBits = bits > 8 ? heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) : 8;

    out = PixelBuffer{};
    out.width = uint32_t(iw);
    out.height = uint32_t(ih);
    out.channels = channels;
    out.depth = bits > 8 ? 16 : 8;
    out.significantBits = uint32_t(bits > 8 ? std::clamp(planeBits, 9, 16) : 8);
    CopyPixels(plane, stride, bits > 8 ? int(out.significantBits) : 8, out);

    CopyColorProfile(handle.get(), out);
    out.exif = ExifFromItem(ReadMetadata(handle.get(), "Exif", nullptr));
    out.xmp = ReadMetadata(handle.get(), "mime", "application/rdf+xml");
    notice_ = MapHdr(handle.get(), out);
    // libheif may never call OnStart. A total of at least 1 keeps the final report a valid,
    // complete fraction.
    const int64_t total = std::max(1, bridge.total);
    if (progress) progress->Report("Load/Image", total, total);
    return true;
}

}  // namespace quill
