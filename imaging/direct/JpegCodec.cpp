/*
 * Wraps libjpeg for the direct path. Inspect reads only the header for size, channels, orientation
 * and chroma sampling; Decode fills a PixelBuffer batch of rows by batch of rows and copies its
 * metadata; Encode writes a PixelBuffer with EXIF, XMP, Photoshop and ICC segments into a string.
 * Each of the three installs JpegErrors on its libjpeg struct and sets a jump target, so a libjpeg
 * error, and in Decode and Encode a cancellation from the progress callback, lands in one cleanup
 * branch that destroys the struct. The helpers either walk the saved marker list or serve as the
 * string destination's callbacks.
 */
#include "JpegCodec.h"

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>

#include "ExifOrientation.h"
#include "JpegReader.h"

namespace quill {
namespace {

constexpr char kExifId[] = "Exif\0";                       // 6 bytes with the terminating zero
// sizeof counts the zero byte, so matching and skipping the identifier take it along.
constexpr char kXmpId[] = "http://ns.adobe.com/xap/1.0/";  // followed by a zero byte
constexpr char kPhotoshopId[] = "Photoshop 3.0";           // followed by a zero byte
// A segment's 16-bit length field counts its own two bytes, which leaves 65533 for the payload.
constexpr size_t kMaxMarkerData = 65533;                   // a marker segment's payload limit
// Progress is reported when the scanline count is a multiple of this.
constexpr int kRowsPerReport = 64;

// The payload must be strictly longer than the identifier, so a segment holding only the
// identifier is ignored.
bool StartsWith(const jpeg_saved_marker_ptr m, const char* id, size_t length) {
    return m->data_length > length && std::memcmp(m->data, id, length) == 0;
}

// Photoshop's resources may span several APP13 segments, each after the identifier.
void CopyMetadata(jpeg_decompress_struct& cinfo, PixelBuffer& out) {
    // Only the first EXIF and the first XMP segment are kept, while the body of every Photoshop
    // segment is appended in file order.
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 13 && StartsWith(m, kPhotoshopId, sizeof kPhotoshopId))
            out.photoshop.insert(out.photoshop.end(), m->data + sizeof kPhotoshopId, m->data + m->data_length);
        if (m->marker != JPEG_APP0 + 1) continue;
        if (out.exif.empty() && StartsWith(m, kExifId, 6))
            out.exif.assign(m->data + 6, m->data + m->data_length);
        else if (out.xmp.empty() && StartsWith(m, kXmpId, sizeof kXmpId))
            out.xmp.assign(m->data + sizeof kXmpId, m->data + m->data_length);
    }
    JOCTET* icc = nullptr;
    unsigned int iccLength = 0;
    // Reassembles the ICC profile from the saved APP2 segments; libjpeg allocates it with malloc,
    // hence std::free.
    if (jpeg_read_icc_profile(&cinfo, &icc, &iccLength) && icc) {
        out.icc.assign(icc, icc + iccLength);
        std::free(icc);
    }
    // Density unit 1 is dots per inch and 2 dots per centimetre: 118 per cm becomes 118 x 2.54 =
    // 299.72 ppi. Other units or a missing JFIF header leave densityPpi as it was.
    if (cinfo.saw_JFIF_marker && cinfo.X_density > 0 && (cinfo.density_unit == 1 || cinfo.density_unit == 2))
        out.densityPpi = cinfo.density_unit == 1 ? cinfo.X_density : cinfo.X_density * 2.54;
}

int OrientationOf(jpeg_decompress_struct& cinfo) {
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        // The first EXIF segment decides; a file without one counts as upright (1).
        if (m->marker == JPEG_APP0 + 1 && StartsWith(m, kExifId, 6))
            return ExifOrientation::Read(m->data + 6, m->data_length - 6);
    }
    return 1;
}

bool Supported(const jpeg_decompress_struct& cinfo) {
    // Grey, or three components coded as YCbCr or RGB; four-component files and other colour
    // spaces are refused.
    return cinfo.num_components == 1 ||
        (cinfo.num_components == 3 && (cinfo.jpeg_color_space == JCS_YCbCr || cinfo.jpeg_color_space == JCS_RGB));
}

// Collects the encoded bytes in a string, a chunk at a time.
struct StringDestination {
    // Must stay the first member: libjpeg keeps only a pointer to it, and the callbacks cast that
    // pointer back to the whole struct.
    jpeg_destination_mgr base;
    std::string* out;
    // Encode allocates the struct holding this 64 KiB chunk on the heap.
    JOCTET chunk[1 << 16];
};

void InitDestination(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<StringDestination*>(cinfo->dest);
    d->base.next_output_byte = d->chunk;
    d->base.free_in_buffer = sizeof d->chunk;
}

boolean EmptyDestination(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<StringDestination*>(cinfo->dest);
    // libjpeg calls this only when the chunk is full, so the whole chunk is appended before it is
    // handed back empty.
    d->out->append(reinterpret_cast<const char*>(d->chunk), sizeof d->chunk);
    InitDestination(cinfo);
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<StringDestination*>(cinfo->dest);
    // At the end only the used part of the chunk is appended.
    d->out->append(reinterpret_cast<const char*>(d->chunk), sizeof d->chunk - d->base.free_in_buffer);
}

// A marker segment's payload: the identifier, then the data; empty when there is nothing to
// write or it does not fit one segment.
std::vector<uint8_t> MarkerPayload(const char* id, size_t idLength, const std::vector<uint8_t>& data) {
    // Too-large data gives an empty payload, which WriteMarker skips, so such metadata is left out
    // of the file rather than failing the encode.
    if (data.empty() || data.size() + idLength > kMaxMarkerData) return {};
    std::vector<uint8_t> payload(id, id + idLength);
    payload.insert(payload.end(), data.begin(), data.end());
    return payload;
}

// No C++ object may live in a frame that libjpeg's error exit jumps over: the payload belongs
// to the caller's frame, which holds the jump target.
void WriteMarker(jpeg_compress_struct& cinfo, int marker, const std::vector<uint8_t>& payload) {
    if (!payload.empty()) jpeg_write_marker(&cinfo, marker, payload.data(), unsigned(payload.size()));
}

}  // namespace

std::optional<SourceFacts> JpegCodec::Inspect(const uint8_t* data, size_t size) {
    // A JPEG begins with the SOI marker followed by the FF byte of another marker; anything else
    // is declined before libjpeg is started.
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF) return std::nullopt;
    jpeg_decompress_struct cinfo{};
    JpegErrors err{};
    err.Install(reinterpret_cast<jpeg_common_struct*>(&cinfo));
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return std::nullopt;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    // Only APP1 is saved, which is enough for the EXIF orientation.
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    std::optional<SourceFacts> facts;
    // A header with a zero width or height is declined.
    if (Supported(cinfo) && cinfo.image_width && cinfo.image_height) {
        facts = SourceFacts{
            SourceKind::Jpeg,    "JPEG", cinfo.image_width, cinfo.image_height, cinfo.num_components == 1 ? 1u : 3u, 8,
            OrientationOf(cinfo)};
        const jpeg_component_info* c = cinfo.comp_info;
        // The luma factors are recorded only when both chroma components are 1 x 1, which makes
        // them the whole sampling: 4:2:0 has Y at 2 x 2 and gives {2, 2}. Grey files and other
        // layouts keep the default.
        const bool chromaFull = cinfo.num_components == 3 && c[1].h_samp_factor == 1 && c[1].v_samp_factor == 1 &&
            c[2].h_samp_factor == 1 && c[2].v_samp_factor == 1;
        if (chromaFull) facts->lumaSamplingH = c[0].h_samp_factor, facts->lumaSamplingV = c[0].v_samp_factor;
    }
    jpeg_destroy_decompress(&cinfo);
    return facts;
}

bool JpegCodec::Decode(const uint8_t* data, size_t size, int scaleDenom, PixelBuffer& out, CodecProgress* progress,
                       std::string& error) {
    jpeg_decompress_struct cinfo{};
    JpegErrors err{};
    err.Install(reinterpret_cast<jpeg_common_struct*>(&cinfo));
    if (setjmp(err.jump)) {
        // A cancellation sets `error` before jumping, so only an error raised by libjpeg gets the
        // libjpeg message.
        if (error.empty()) error = std::string("JPEG decoding failed: ") + err.message;
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    // APP2 carries the ICC profile and APP13 the Photoshop resources that CopyMetadata reads.
    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_save_markers(&cinfo, JPEG_APP0 + 13, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    if (!Supported(cinfo)) {
        error = "JPEG colour space " + std::to_string(int(cinfo.jpeg_color_space)) + " is not grey or RGB";
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    const bool grey = cinfo.num_components == 1;
    // libjpeg converts YCbCr to RGB on output; RGB-coded files come out as they are.
    cinfo.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    cinfo.scale_num = 1;
    // jpeg_start_decompress computes output_width and output_height from this, rounding up as
    // ScaledSide does.
    cinfo.scale_denom = unsigned(scaleDenom);
    jpeg_start_decompress(&cinfo);
    out = PixelBuffer{};
    out.width = cinfo.output_width;
    out.height = cinfo.output_height;
    out.channels = grey ? 1 : 3;
    out.data.resize(out.ByteSize());
    // jpeg_read_header has already read every marker, so metadata can be copied before the
    // scanlines.
    CopyMetadata(cinfo, out);
    while (cinfo.output_scanline < cinfo.output_height) {
        if (progress && cinfo.output_scanline % kRowsPerReport == 0 &&
            !progress->Report("Load/Image", cinfo.output_scanline, cinfo.output_height)) {
            error = "cancelled";
            // Leaves through the same cleanup branch as a libjpeg error.
            longjmp(err.jump, 1);
        }
        JSAMPROW rows[8];
        const JDIMENSION first = cinfo.output_scanline;
        // Pointers past the last row repeat the last row so all eight are valid; only the rows
        // that remain are asked for.
        for (int i = 0; i < 8; ++i) rows[i] = out.data.data() + std::min<size_t>(first + i, out.height - 1) * out.RowBytes();
        // libjpeg may return fewer rows than asked; the loop resumes from output_scanline.
        jpeg_read_scanlines(&cinfo, rows, std::min<JDIMENSION>(8, cinfo.output_height - first));
    }
    jpeg_finish_decompress(&cinfo);
    // Read before the struct is destroyed, since the count lives in the error manager.
    const long warnings = err.base.num_warnings;
    jpeg_destroy_decompress(&cinfo);
    if (warnings > 0) return error = "JPEG data is damaged (" + std::to_string(warnings) + " decoder warnings)", false;
    return true;
}

bool JpegCodec::Encode(const PixelBuffer& image, const EncodeOptions& options, std::string& out, CodecProgress* progress,
                       std::string& error) {
    // Checked before any libjpeg state exists, so this failure needs no cleanup.
    if (image.depth != 8 || (image.channels != 1 && image.channels != 3))
        return error = "JPEG takes 8-bit grey or RGB, not " + std::to_string(image.channels) + " channels of " +
                   std::to_string(image.depth) + " bits",
               false;
    jpeg_compress_struct cinfo{};
    JpegErrors err{};
    err.Install(reinterpret_cast<jpeg_common_struct*>(&cinfo));
    std::string encoded;
    // Made before setjmp, and freed by the unique_ptr on either return.
    auto destination = std::make_unique<StringDestination>();
    destination->base = {nullptr, 0, InitDestination, EmptyDestination, TermDestination};
    destination->out = &encoded;
    // The payloads are built here, before setjmp, as WriteMarker's comment requires.
    const std::vector<uint8_t> exif = MarkerPayload(kExifId, 6, image.exif);
    const std::vector<uint8_t> xmp = MarkerPayload(kXmpId, sizeof kXmpId, image.xmp);
    std::vector<std::vector<uint8_t>> photoshop;  // APP13 segments, as many as the resources need
    // Each APP13 segment carries the identifier and up to 65533 - 14 = 65519 bytes of resources:
    // 100000 bytes go out as 65519 and 34481.
    constexpr size_t kPhotoshopPart = kMaxMarkerData - sizeof kPhotoshopId;
    for (size_t at = 0; at < image.photoshop.size(); at += kPhotoshopPart) {
        const auto from = image.photoshop.begin() + long(at);
        photoshop.push_back(MarkerPayload(kPhotoshopId, sizeof kPhotoshopId,
                                          {from, from + long(std::min(kPhotoshopPart, image.photoshop.size() - at))}));
    }
    // Every object with a destructor is made above: the jump back here skips none.
    if (setjmp(err.jump)) {
        if (error.empty()) error = std::string("JPEG encoding failed: ") + err.message;
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    cinfo.dest = &destination->base;
    cinfo.image_width = image.width;
    cinfo.image_height = image.height;
    cinfo.input_components = int(image.channels);
    cinfo.in_color_space = image.channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, options.quality, TRUE);
    cinfo.optimize_coding = FALSE;  // two passes and a whole-image coefficient buffer for ~5 % smaller files
    // As ImageMagick: a JPEG source's sampling is kept; otherwise full chroma from quality 90 up.
    const bool keep =
        options.lumaSamplingH >= 1 && options.lumaSamplingH <= 4 && options.lumaSamplingV >= 1 && options.lumaSamplingV <= 4;
    // Sets every component to 1 x 1; below quality 90 without kept factors, the 2 x 2 luma from
    // jpeg_set_defaults, that is 4:2:0, stays.
    if (keep || options.quality >= 90) {
        for (int i = 0; i < cinfo.num_components; ++i) cinfo.comp_info[i].h_samp_factor = cinfo.comp_info[i].v_samp_factor = 1;
    }
    // With all chroma at 1 x 1 the luma factors alone give the sampling: {2, 1} makes 4:2:2. A
    // grey image stays at 1 x 1.
    if (keep && cinfo.num_components == 3) {
        cinfo.comp_info[0].h_samp_factor = options.lumaSamplingH;
        cinfo.comp_info[0].v_samp_factor = options.lumaSamplingV;
    }
    if (options.densityPpi > 0) {
        cinfo.density_unit = 1;
        // Rounded and capped at the 16-bit field's maximum: 299.72 ppi is stored as 300 dots per
        // inch.
        cinfo.X_density = cinfo.Y_density = UINT16(std::min(65535.0, options.densityPpi + 0.5));
    }
    // Markers have to follow jpeg_start_compress and precede the first scanline.
    jpeg_start_compress(&cinfo, TRUE);
    WriteMarker(cinfo, JPEG_APP0 + 1, exif);
    WriteMarker(cinfo, JPEG_APP0 + 1, xmp);
    for (const std::vector<uint8_t>& part : photoshop) WriteMarker(cinfo, JPEG_APP0 + 13, part);
    // libjpeg splits the profile over as many APP2 segments as it needs.
    if (!image.icc.empty()) jpeg_write_icc_profile(&cinfo, image.icc.data(), unsigned(image.icc.size()));
    while (cinfo.next_scanline < cinfo.image_height) {
        if (progress && cinfo.next_scanline % kRowsPerReport == 0 &&
            !progress->Report("Save/Image", cinfo.next_scanline, cinfo.image_height)) {
            error = "cancelled";
            longjmp(err.jump, 1);
        }
        JSAMPROW rows[8];
        const JDIMENSION first = cinfo.next_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(8, cinfo.image_height - first);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = const_cast<JSAMPROW>(image.data.data() + size_t(first + i) * image.RowBytes());
        jpeg_write_scanlines(&cinfo, rows, count);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // `out` gets the bytes only after a whole encode succeeds; a failure leaves it untouched.
    out += encoded;
    return true;
}

}  // namespace quill
