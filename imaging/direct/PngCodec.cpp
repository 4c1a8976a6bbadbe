/*
 * Reads and writes PNG for the direct path. Inspect parses IHDR and the chunks before the image
 * data by hand. Decode runs libpng from memory through ReadState, which serves as both its read
 * source and its error record, so ReadBytes, OnPngError and OnRow reach the same state and any
 * failure or cancellation jumps to one cleanup branch. Encode does not use libpng: it filters each
 * row with FilterRow, compresses groups of 64 rows with RunLengthDeflate, and assembles the chunks
 * itself with PutChunk, adding ICC, density, EXIF, XMP and Photoshop metadata.
 */
#include "PngCodec.h"

#include <png.h>
#include <zlib.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "DirectPath.h"
#include "RunLengthDeflate.h"

namespace quill {
namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr int kRowsPerReport = 64;
// The compressed stream is split into IDAT chunks of at most 1 MiB.
constexpr size_t kIdatChunk = 1u << 20;

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// ---- decoding ----

struct ReadState {
    // Handed to libpng as both the I/O pointer and the error pointer, so every callback finds the
    // same state.
    const uint8_t* data;
    size_t size;
    size_t pos;
    CodecProgress* progress;
    // Total rows, for progress reports.
    uint32_t height;
    // The first libpng error message, read by Decode's cleanup branch.
    std::string message;
};

void ReadBytes(png_structp png, png_bytep out, png_size_t length) {
    auto* s = static_cast<ReadState*>(png_get_io_ptr(png));
    // Compared as remaining bytes so that pos + length cannot overflow.
    if (length > s->size - s->pos) png_error(png, "file ends before the image data does");
    std::memcpy(out, s->data + s->pos, length);
    s->pos += length;
}

void OnPngError(png_structp png, png_const_charp message) {
    auto* s = static_cast<ReadState*>(png_get_error_ptr(png));
    // Only the first message is kept, so a cancellation raised from OnRow stays "cancelled".
    if (s && s->message.empty()) s->message = message;
    // Jumps back to the setjmp in Decode.
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) { }  // ancillary-chunk complaints; the image is fine

void OnRow(png_structp png, png_uint_32 row, int) {
    auto* s = static_cast<ReadState*>(png_get_error_ptr(png));
    // Progress is checked every 64th row; a refusal is raised as a libpng error named "cancelled",
    // which Decode passes on without a prefix.
    if (s->progress && row % kRowsPerReport == 0 && !s->progress->Report("Load/Image", row, s->height))
        png_error(png, "cancelled");
}

void CopyMetadata(png_structp png, png_infop info, PixelBuffer& out) {
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &length) && profile && length)
        out.icc.assign(profile, profile + length);
    png_uint_32 x = 0, y = 0;
    int unit = 0;
    // Only a metre-based horizontal density is used: 11811 per metre gives 11811 x 0.0254 = 300.0
    // ppi.
    if (png_get_pHYs(png, info, &x, &y, &unit) && unit == PNG_RESOLUTION_METER && x > 0) out.densityPpi = x * 0.0254;
}

// ---- encoding ----

void PutBe32(std::string& out, uint32_t v) {
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(b, 4);
}

// A text chunk's keyword and text in ImageMagick's "Raw profile type NAME" form, which exiftool
// and ImageMagick read back: the name, the byte count and the bytes in hexadecimal, 72 digits a line.
std::string RawProfileText(const std::string& name, const std::vector<uint8_t>& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    // The zero byte ends the keyword, as tEXt requires; the text then starts with a newline, the
    // name and another newline.
    std::string text = "Raw profile type " + name + '\0' + "\n" + name + "\n";
    const std::string count = std::to_string(bytes.size());
    // The byte count is right-aligned in eight characters: 3 bytes give seven spaces and "3".
    text += std::string(count.size() < 8 ? 8 - count.size() : 0, ' ') + count;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // A newline before every 36th byte puts 72 hex digits on each line.
        if (i % 36 == 0) text += '\n';
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text + '\n';
}

void PutChunk(std::string& out, const char type[4], const uint8_t* data, size_t length) {
    // The length counts only the data, while the CRC covers the type and the data, starting at
    // `start`.
    PutBe32(out, uint32_t(length));
    const size_t start = out.size();
    out.append(type, 4);
    if (length) out.append(reinterpret_cast<const char*>(data), length);
    PutBe32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(out.data() + start), uInt(out.size() - start))));
}

// Written without branches so that the loops below vectorise.
inline uint8_t Paeth(int a, int b, int c) {
    // The PNG predictor: whichever of a, b or c is nearest to a + b - c, with ties going to a,
    // then b.
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    const int bOrC = pb <= pc ? b : c;
    return uint8_t(pa <= pb && pa <= pc ? a : bOrC);
}

inline uint64_t SignedSum(const uint8_t* bytes, size_t length) {
    uint64_t sum = 0;
    for (size_t i = 0; i < length; ++i) {
        const int8_t v = int8_t(bytes[i]);
        // Each byte counts by its magnitude as a signed value: 0x01 and 0xFF both add 1, 0x80 adds
        // 128.
        sum += uint8_t(v < 0 ? -v : v);
    }
    return sum;
}

// One copy per instruction set, picked at load time by a resolver. A ThreadSanitizer build has no
// resolvers: it would run them before its runtime has started.
#if defined(__SANITIZE_THREAD__)
#define QUILL_CLONES_FOR_AVX2
#else
#define QUILL_CLONES_FOR_AVX2 __attribute__((target_clones("avx2", "default")))
#endif

// Filters one row with each of the five PNG filters and keeps the one whose bytes, read as
// signed, sum to the least (libpng's heuristic): `out` gets the filter type and the row.
// One plain loop per filter, which the compiler vectorises (with AVX2 where the processor has it).
QUILL_CLONES_FOR_AVX2 void FilterRow(const uint8_t* row, const uint8_t* prev, size_t length, size_t bpp,
                                     std::array<std::vector<uint8_t>, 5>& work, uint8_t* out) {
    uint8_t* sub = work[1].data();
    uint8_t* up = work[2].data();
    uint8_t* avg = work[3].data();
    uint8_t* paeth = work[4].data();
    // The first pixel has no left neighbour, counted as zero: Sub keeps the byte, Average
    // subtracts half of the byte above, and Paeth reduces to the byte above.
    for (size_t i = 0; i < bpp; ++i) {
        sub[i] = row[i];
        avg[i] = uint8_t(row[i] - (prev[i] >> 1));
        paeth[i] = uint8_t(row[i] - prev[i]);
    }
    for (size_t i = bpp; i < length; ++i) sub[i] = uint8_t(row[i] - row[i - bpp]);
    for (size_t i = 0; i < length; ++i) up[i] = uint8_t(row[i] - prev[i]);
    for (size_t i = bpp; i < length; ++i) avg[i] = uint8_t(row[i] - ((row[i - bpp] + prev[i]) >> 1));
    for (size_t i = bpp; i < length; ++i) paeth[i] = uint8_t(row[i] - Paeth(row[i - bpp], prev[i], prev[i - bpp]));
    const uint8_t* candidates[5] = {row, sub, up, avg, paeth};
    uint64_t best = UINT64_MAX;
    int chosen = 0;
    // Strict comparison: a tie keeps the lower filter type, with unfiltered (0) first.
    for (int f = 0; f < 5; ++f) {
        const uint64_t sum = SignedSum(candidates[f], length);
        if (sum < best) best = sum, chosen = f;
    }
    out[0] = uint8_t(chosen);
    // The output is the filter type byte followed by the chosen row, length + 1 bytes in all.
    std::memcpy(out + 1, candidates[chosen], length);
}

// Big-endian 16-bit samples to 8 bits with DirectPath::Narrow's rounding (v / 257), the same
// as libpng's png_set_scale_16, in a plain loop the compiler vectorises.
QUILL_CLONES_FOR_AVX2 void NarrowRow(const uint8_t* wide, uint8_t* out, size_t samples) {
    // Each sample is two bytes, high byte first.
    for (size_t i = 0; i < samples; ++i) out[i] = DirectPath::Narrow(uint32_t(wide[2 * i]) << 8 | wide[2 * i + 1]);
}

}  // namespace

std::optional<SourceFacts> PngCodec::Inspect(const uint8_t* data, size_t size) {
    // 33 bytes cover the signature and a whole IHDR chunk; width, height, bit depth and colour
    // type sit at fixed offsets within it.
    if (size < 33 || std::memcmp(data, kSignature, 8) != 0 || std::memcmp(data + 12, "IHDR", 4) != 0) return std::nullopt;
    const uint32_t width = Be32(data + 16), height = Be32(data + 20);
    const int bits = data[24], colorType = data[25];
    static const uint32_t kChannels[7] = {1, 0, 3, 3, 2, 0, 4};
    // A colour type with a zero entry is declined, as are zero sides and sides above 2^31 - 1.
    if (colorType > 6 || !kChannels[colorType] || width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return std::nullopt;
    uint32_t channels = kChannels[colorType];
    // Walks the chunks before the image data; each takes its length plus 12 bytes of length, type
    // and CRC.
    for (size_t pos = 33; pos + 12 <= size;) {
        const uint32_t length = Be32(data + pos);
        const uint8_t* type = data + pos + 4;
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) break;
        // A PNG holding an eXIf chunk is declined here, so it takes another reader.
        if (std::memcmp(type, "eXIf", 4) == 0) return std::nullopt;
        // tRNS gives grey or RGB an alpha channel once libpng expands it.
        if (std::memcmp(type, "tRNS", 4) == 0 && (channels == 1 || channels == 3)) ++channels;
        // Checked against what remains so that a huge length cannot move pos past the end.
        if (length > size - pos - 12) return std::nullopt;
        pos += size_t(length) + 12;
    }
    // Bit depths below 8 are reported as 8, since Decode expands them.
    return SourceFacts{SourceKind::Png, "PNG", width, height, channels, bits == 16 ? 16u : 8u, 1};
}

bool PngCodec::Decode(const uint8_t* data, size_t size, PixelBuffer& out, CodecProgress* progress, std::string& error) {
    ReadState state{data, size, 0, progress, 0, {}};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, OnPngError, OnPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return error = "PNG decoder could not start", false;
    }
    // Declared before setjmp, so the jump back passes no constructor and their destructors still
    // run on return.
    std::vector<png_bytep> rows;
    std::vector<uint8_t> wide;  // one 16-bit row
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        // A cancellation is passed on as "cancelled" alone; other messages get a prefix.
        error = state.message == "cancelled" ? state.message : "PNG decoding failed: " + state.message;
        return false;
    }
    png_set_read_fn(png, &state, ReadBytes);
    // libpng refuses widths and heights above 2^20.
    png_set_user_limits(png, 1u << 20, 1u << 20);
    png_set_read_status_fn(png, OnRow);
    png_read_info(png, info);
    // Palettes become RGB, grey below 8 bits becomes 8-bit grey and tRNS becomes an alpha channel,
    // so the layouts end up as 1 to 4 channels.
    png_set_expand(png);
    // A 16-bit image that is not interlaced is narrowed here row by row: libpng's own scaling
    // gives the same samples at several times the cost.
    const bool narrowRows = png_get_bit_depth(png, info) == 16 && png_get_interlace_type(png, info) == PNG_INTERLACE_NONE;
    if (!narrowRows) png_set_scale_16(png);
    // Makes libpng run every pass of an interlaced image, so png_read_image still yields whole
    // rows.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    out = PixelBuffer{};
    out.width = png_get_image_width(png, info);
    out.height = state.height = png_get_image_height(png, info);
    out.channels = png_get_channels(png, info);
    // After the transforms a row must hold exactly width x channels samples of 8 bits, or of 16
    // bits when narrowing here.
    if (png_get_bit_depth(png, info) != (narrowRows ? 16 : 8) || out.channels < 1 || out.channels > 4 ||
        png_get_rowbytes(png, info) != out.RowBytes() * (narrowRows ? 2 : 1))
        png_error(png, "unexpected sample layout");
    CopyMetadata(png, info, out);
    out.data.resize(out.ByteSize());
    if (narrowRows) {
        wide.resize(png_get_rowbytes(png, info));
        // Without interlacing each png_read_row returns one final row, which is narrowed straight
        // into the buffer.
        for (uint32_t y = 0; y < out.height; ++y) {
            png_read_row(png, wide.data(), nullptr);
            NarrowRow(wide.data(), out.data.data() + size_t(y) * out.RowBytes(), size_t(out.width) * out.channels);
        }
    } else {
        rows.resize(out.height);
        for (uint32_t y = 0; y < out.height; ++y) rows[y] = out.data.data() + size_t(y) * out.RowBytes();
        png_read_image(png, rows.data());
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool PngCodec::Encode(const PixelBuffer& image, const EncodeOptions& options, std::string& out, CodecProgress* progress,
                      std::string& error) {
    // Indexed by channel count: the IHDR colour type for 1 to 4 channels.
    static const uint8_t kColorType[5] = {0, 0, 4, 2, 6};
    if (image.depth != 8 || image.channels < 1 || image.channels > 4)
        return error = "the PNG writer takes 8-bit images of 1 to 4 channels", false;
    const size_t rowBytes = image.RowBytes();
    std::array<std::vector<uint8_t>, 5> work;
    for (size_t f = 1; f < work.size(); ++f) work[f].resize(rowBytes);
    // Stands in for the row above the first row, which PNG filters treat as zeros.
    const std::vector<uint8_t> zeros(rowBytes, 0);
    // Adaptive row filters, then literals and runs in one Huffman block per group of rows: on
    // photographs smaller than ImageMagick's default (zlib level 9 with string matching) in a
    // tenth of its time.
    std::vector<uint8_t> filtered((rowBytes + 1) * kRowsPerReport);
    RunLengthDeflate deflater;
    for (uint32_t y = 0; y < image.height; y += kRowsPerReport) {
        // Checked before each group; a cancellation returns before anything is written to `out`.
        if (progress && !progress->Report("Save/Image", y, image.height)) return error = "cancelled", false;
        const uint32_t rows = std::min<uint32_t>(kRowsPerReport, image.height - y);
        for (uint32_t r = 0; r < rows; ++r) {
            const uint8_t* row = image.data.data() + size_t(y + r) * rowBytes;
            FilterRow(row, y + r ? row - rowBytes : zeros.data(), rowBytes, image.channels, work,
                      filtered.data() + r * (rowBytes + 1));
        }
        // The last argument marks the final group, so the stream is closed after it.
        deflater.Add(filtered.data(), rows * (rowBytes + 1), y + rows == image.height);
    }
    // Frees the filter buffer before the file is assembled.
    filtered = {};
    const std::vector<uint8_t>& compressed = deflater.Bytes();

    out.append(reinterpret_cast<const char*>(kSignature), 8);
    uint8_t ihdr[13] = {};
    for (int i = 0; i < 4; ++i) {
        ihdr[i] = uint8_t(image.width >> (24 - 8 * i));
        ihdr[4 + i] = uint8_t(image.height >> (24 - 8 * i));
    }
    // Bit depth 8 and the colour type follow the sides; the compression, filter and interlace
    // bytes stay zero.
    ihdr[8] = 8;
    ihdr[9] = kColorType[image.channels];
    PutChunk(out, "IHDR", ihdr, sizeof ihdr);
    if (!image.icc.empty()) {
        std::vector<uint8_t> packed(compressBound(uLong(image.icc.size())));
        uLongf packedSize = packed.size();
        // iCCP holds the keyword, its zero terminator, compression method 0 and the zlib stream;
        // if compression fails, the profile is left out.
        if (compress2(packed.data(), &packedSize, image.icc.data(), uLong(image.icc.size()), 9) == Z_OK) {
            packed.resize(packedSize);
            std::vector<uint8_t> iccp = {'I', 'C', 'C', ' ', 'P', 'r', 'o', 'f', 'i', 'l', 'e', 0, 0};
            iccp.insert(iccp.end(), packed.begin(), packed.end());
            PutChunk(out, "iCCP", iccp.data(), iccp.size());
        }
    }
    if (options.densityPpi > 0) {
        // 300 ppi becomes lround(300 / 0.0254) = 11811 per metre, for both axes; unit byte 1 means
        // metres.
        const uint32_t perMetre = uint32_t(std::lround(options.densityPpi / 0.0254));
        uint8_t phys[9];
        for (int i = 0; i < 4; ++i) phys[i] = phys[4 + i] = uint8_t(perMetre >> (24 - 8 * i));
        phys[8] = 1;
        PutChunk(out, "pHYs", phys, sizeof phys);
    }
    // Data of 2^31 - 1 bytes or more would not fit a chunk's length, so it is left out; XMP and
    // Photoshop below have their own limits.
    if (!image.exif.empty() && image.exif.size() < 0x7FFFFFFF) PutChunk(out, "eXIf", image.exif.data(), image.exif.size());
    if (!image.xmp.empty() && image.xmp.size() < 0x7FFFFF00) {
        // XMP's own keyword, uncompressed, no language: where every XMP reader looks in a PNG.
        static const char kXmpKeyword[] = "XML:com.adobe.xmp";
        std::vector<uint8_t> itxt(kXmpKeyword, kXmpKeyword + sizeof kXmpKeyword);
        // After the keyword's terminator come the compression flag and method, both zero, then an
        // empty language tag and an empty translated keyword, each ended by a zero byte.
        itxt.insert(itxt.end(), {0, 0, 0, 0});
        itxt.insert(itxt.end(), image.xmp.begin(), image.xmp.end());
        PutChunk(out, "iTXt", itxt.data(), itxt.size());
    }
    if (!image.photoshop.empty() && image.photoshop.size() < 0x10000000) {
        const std::string text = RawProfileText("8bim", image.photoshop);
        PutChunk(out, "tEXt", reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
    for (size_t at = 0; at < compressed.size(); at += kIdatChunk)
        PutChunk(out, "IDAT", compressed.data() + at, std::min(kIdatChunk, compressed.size() - at));
    // An empty IEND ends the file; its CRC covers only the type.
    PutChunk(out, "IEND", nullptr, 0);
    return true;
}

}  // namespace quill
