/*
 * Reads TIFF images through libtiff, from memory or from a file, limited to the layouts Plain
 * accepts. From the directory tags, Plain picks one of three reads, in this order: libtiff's RGBA
 * interface (ReadRgba), per-sample widening to 8 or 16 bits (ReadUnpacked), or scanlines of 8, 16
 * or 64 bits read directly and narrowed to 8. Inspect and InspectFile turn the chosen Layout into
 * SourceFacts. Decode and DecodeFile make the same choice again and fill the PixelBuffer. Each
 * open has a Source that feeds the client procedures and keeps the first libtiff error message for
 * the returned error text.
 */
#include "TiffReader.h"

#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "DirectPath.h"
#include "PassedFiles.h"

namespace quill {
namespace {

constexpr int kRowsPerReport = 64;

// Memory being read and libtiff's position in it; when a file is opened by path, data stays null
// and only message is used.
struct Source {
    const uint8_t* data;
    size_t size;
    toff_t pos = 0;
    std::string message;
};

tmsize_t ReadProc(thandle_t h, void* out, tmsize_t n) {
    auto* s = static_cast<Source*>(h);
    // Reads at or past the end, as after a seek beyond it, return 0 bytes; a short count comes
    // back when fewer bytes remain.
    if (n < 0 || s->pos >= s->size) return 0;
    const size_t count = std::min<size_t>(size_t(n), s->size - size_t(s->pos));
    std::memcpy(out, s->data + s->pos, count);
    s->pos += count;
    return tmsize_t(count);
}
// Opened only for reading, so nothing is ever written.
tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return 0; }
toff_t SeekProc(thandle_t h, toff_t offset, int whence) {
    auto* s = static_cast<Source*>(h);
    // There is no bounds check, so the position may pass the end; ReadProc then yields nothing.
    const toff_t base = whence == SEEK_CUR ? s->pos : whence == SEEK_END ? toff_t(s->size) : 0;
    s->pos = base + offset;
    return s->pos;
}
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t h) { return static_cast<Source*>(h)->size; }
// Returning 1 lets libtiff use the caller's bytes in place. The buffer must outlive the TIFF
// handle, and UnmapProc has nothing to release.
int MapProc(thandle_t h, void** base, toff_t* size) {
    auto* s = static_cast<Source*>(h);
    *base = const_cast<uint8_t*>(s->data);
    *size = s->size;
    return 1;
}
void UnmapProc(thandle_t, void*, toff_t) { }

int OnError(TIFF*, void* user, const char*, const char* format, va_list args) {
    auto* s = static_cast<Source*>(user);
    // Only the first error is kept; vsnprintf cuts it to 511 characters.
    if (s->message.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        s->message = text;
    }
    return 1;
}
// Warnings are dropped.
int OnWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// Messages are kept per file instead of printed.
TIFFOpenOptions* QuietOptions(Source& source) {
    // The caller frees the options once the open call has returned. &source stays the handlers'
    // user pointer, so the Source must outlive the TIFF handle.
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, OnError, &source);
    TIFFOpenOptionsSetWarningHandlerExtR(options, OnWarning, &source);
    return options;
}

// libtiff on memory.
TiffPtr Open(Source& source) {
    TIFFOpenOptions* options = QuietOptions(source);
    TIFF* tif =
        TIFFClientOpenExt("image", "r", &source, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc, UnmapProc, options);
    TIFFOpenOptionsFree(options);
    return TiffPtr(tif);
}

// How Plain chose to read an image: throughRgba and unpacked are never both set, and neither is
// set for scanlines read directly.
struct Layout {
    uint32_t width = 0, height = 0;
    uint16_t samples = 0, bits = 0;
    uint32_t channels = 0;
    bool throughRgba = false;  // read by libtiff's own RGBA interface, as 8-bit RGB
    bool separate = false;     // one plane per sample
    bool unpacked = false;     // samples of any width up to 32 bits, widened here
};

// Planes stored apart and old-style JPEG: libtiff's RGBA interface reads them as their writers
// meant (ImageMagick's reader gets their pixels wrong). Images with alpha stay with it: libtiff
// would premultiply.
bool ThroughRgba(TIFF* tif, uint16_t planar, uint16_t compression, uint16_t bits, uint16_t extraCount) {
    // Receives TIFFRGBAImageOK's reason for a refusal, which goes unused.
    char message[1024];
    return extraCount == 0 && (bits == 8 || bits == 16) &&
        (planar == PLANARCONFIG_SEPARATE || compression == COMPRESSION_OJPEG) && TIFFIsCODECConfigured(compression) &&
        TIFFRGBAImageOK(tif, message);
}

// Gives nullopt when width, height or photometric is missing or when no read path fits. Every
// accepted layout is top-left, so no pixels need turning.
std::optional<Layout> Plain(TIFF* tif) {
    Layout l;
    uint16_t photometric = 0, planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT, orientation = ORIENTATION_TOPLEFT;
    uint16_t compression = COMPRESSION_NONE, extraCount = 0;
    uint16_t* extra = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height) ||
        !TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
        return std::nullopt;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    // Tried first. An 8-bit separate RGB image without alpha goes to the RGBA interface, while the
    // same image with alpha falls through to unpacking.
    if (orientation == ORIENTATION_TOPLEFT && l.width && l.height && ThroughRgba(tif, planar, compression, l.bits, extraCount)) {
        // The RGBA interface yields 8-bit RGB whatever the stored depth.
        l.channels = 3;
        l.bits = 8;
        l.throughRgba = true;
        return l;
    }
    // Only RGB and min-is-black map to a channel count. Palette, min-is-white and other
    // photometrics give 0 and are refused unless the RGBA interface took them.
    const uint32_t colour = photometric == PHOTOMETRIC_RGB ? 3 : photometric == PHOTOMETRIC_MINISBLACK ? 1 : 0;
    // Allowed extra samples: none, or exactly one unassociated alpha.
    const bool alphaOk = extraCount == 0 || (extraCount == 1 && extra && extra[0] == EXTRASAMPLE_UNASSALPHA);
    // Planes of other widths (or with alpha), and samples wider than a byte but not 16 bits, are
    // unpacked here: ImageMagick misplaces the samples of 24-bit images.
    const bool separate = planar == PLANARCONFIG_SEPARATE;
    // Catches, for example, 24-bit contiguous RGB, or separate planes of any width from 1 to 32
    // bits; tiled images never qualify.
    if (colour && (separate || (l.bits > 8 && l.bits != 16 && l.bits <= 32)) && format == SAMPLEFORMAT_UINT &&
        !TIFFIsTiled(tif) && orientation == ORIENTATION_TOPLEFT && TIFFIsCODECConfigured(compression) && l.bits >= 1 &&
        l.bits <= 32 && alphaOk && l.samples == colour + extraCount && l.width && l.height) {
        l.channels = l.samples;
        l.separate = separate;
        l.unpacked = true;
        return l;
    }
    // What is left is read directly: contiguous strips of 8, 16 or 64 bits. A 4-bit contiguous
    // grey image, for one, is refused here.
    if (!colour || TIFFIsTiled(tif) || planar != PLANARCONFIG_CONTIG || format != SAMPLEFORMAT_UINT ||
        orientation != ORIENTATION_TOPLEFT || !TIFFIsCODECConfigured(compression) ||
        (l.bits != 8 && l.bits != 16 && l.bits != 64) || !alphaOk || l.samples != colour + extraCount || l.width == 0 ||
        l.height == 0)
        return std::nullopt;
    l.channels = l.samples;
    return l;
}

void CopyMetadata(TIFF* tif, PixelBuffer& out) {
    uint32_t length = 0;
    void* data = nullptr;
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &length, &data) && data && length)
        out.icc.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + length);
    if (TIFFGetField(tif, TIFFTAG_XMLPACKET, &length, &data) && data && length)
        out.xmp.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + length);
    float resolution = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    // Only the horizontal resolution is used. Centimetres become inches, so 118.11 per cm gives
    // 300 ppi; with no unit the density stays as it was.
    if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &resolution) && resolution > 0 && unit != RESUNIT_NONE)
        out.densityPpi = unit == RESUNIT_CENTIMETER ? resolution * 2.54 : resolution;
}

bool ReadRgba(TIFF* tif, Source& source, PixelBuffer& out, std::string& error) {
    // One packed 32-bit word per pixel, split with TIFFGetR/G/B; this path only takes images
    // without extra samples, so there is no alpha to keep.
    std::vector<uint32_t> raster(size_t(out.width) * out.height);
    // Asks for top-left row order and stops at the first error.
    if (!TIFFReadRGBAImageOriented(tif, out.width, out.height, raster.data(), ORIENTATION_TOPLEFT, 1))
        return error = "TIFF pixels cannot be read" + (source.message.empty() ? "" : ": " + source.message), false;
    for (size_t i = 0; i < raster.size(); ++i) {
        out.data[i * 3] = uint8_t(TIFFGetR(raster[i]));
        out.data[i * 3 + 1] = uint8_t(TIFFGetG(raster[i]));
        out.data[i * 3 + 2] = uint8_t(TIFFGetB(raster[i]));
    }
    return true;
}

// Sample `i` of a row of `bits`-bit samples: whole bytes of 16, 24 or 32 bits in the machine's
// order (libtiff swaps them so), other widths packed most significant bit first.
uint32_t PackedSample(const uint8_t* row, size_t i, uint32_t bits) {
    // On a little-endian machine, the bytes 01 02 03 of a 24-bit sample give 0x030201.
    if (bits % 8 == 0 && bits > 8) {
        const uint8_t* p = row + i * (bits / 8);
        uint32_t value = 0;
        for (uint32_t b = 0; b < bits / 8; ++b) {
            const uint32_t shift = std::endian::native == std::endian::little ? 8 * b : bits - 8 * (b + 1);
            value |= uint32_t(p[b]) << shift;
        }
        return value;
    }
    // Other widths, 8 included, are gathered bit by bit across byte boundaries. With 12 bits,
    // sample 1 takes the low 4 bits of byte 1, then all of byte 2.
    uint64_t bit = uint64_t(i) * bits, value = 0;
    for (uint32_t left = bits; left;) {
        const uint32_t inByte = 8 - uint32_t(bit % 8), take = std::min(left, inByte);
        const uint32_t part = uint32_t(row[bit / 8] >> (inByte - take)) & ((1u << take) - 1);
        value = value << take | part;
        bit += take, left -= take;
    }
    return uint32_t(value);
}

// Plane after plane (each strip decoded once), every sample widened to 8 or 16 bits exactly.
bool ReadUnpacked(TIFF* tif, Source& source, const Layout& l, PixelBuffer& out, CodecProgress* progress, std::string& error) {
    // Separate planes are read one per pass, with one sample per pixel; contiguous rows hold every
    // channel and need a single pass.
    const uint32_t bits = l.bits, planes = l.separate ? out.channels : 1, perPixel = l.separate ? 1 : out.channels;
    const tmsize_t scanline = TIFFScanlineSize(tif);
    // PackedSample's offsets rely on rows of exactly this many bytes: 100 pixels of 12-bit RGB
    // make 450.
    if (scanline != tmsize_t((uint64_t(out.width) * perPixel * bits + 7) / 8))
        return error = "TIFF scanline size does not match its width", false;
    std::vector<uint8_t> row(size_t(scanline) + 4);
    // With uint64, a sample times top stays in range even for 32-bit samples.
    const uint64_t max = (uint64_t(1) << bits) - 1, top = out.depth > 8 ? 65535 : 255;
    const size_t step = l.separate ? out.channels : 1, count = size_t(out.width) * perPixel;
    for (uint32_t s = 0; s < planes; ++s) {
        for (uint32_t y = 0; y < out.height; ++y) {
            // Progress counts the rows of all planes together.
            if (progress && y % kRowsPerReport == 0 &&
                !progress->Report("Load/Image", int64_t(s) * out.height + y, int64_t(planes) * out.height))
                return error = "cancelled", false;
            if (TIFFReadScanline(tif, row.data(), y, uint16_t(s)) < 0)
                return error = "TIFF row " + std::to_string(y) + " of plane " + std::to_string(s) + " cannot be read" +
                           (source.message.empty() ? "" : ": " + source.message),
                       false;
            // Plane s lands at channel offset s of each interleaved pixel, and step puts its
            // samples one pixel apart.
            const size_t base = size_t(y) * out.width * out.channels + s;
            for (size_t i = 0; i < count; ++i) {
                // Rescales with rounding to the full 8 or 16-bit range: a 12-bit 4095 gives 65535,
                // and a 1-bit 1 gives 255.
                const uint64_t v = (PackedSample(row.data(), i, bits) * top + max / 2) / max;
                if (out.depth > 8)
                    out.Samples16()[base + i * step] = uint16_t(v);
                else
                    out.data[base + i * step] = uint8_t(v);
            }
        }
    }
    return true;
}

bool ReadPixels(TIFF* tif, Source& source, PixelBuffer& out, CodecProgress* progress, std::string& error) {
    // A failed open ends here too, with whatever message libtiff left.
    auto layout = tif ? Plain(tif) : std::nullopt;
    if (!layout) return error = "TIFF layout not readable here" + (source.message.empty() ? "" : ": " + source.message), false;
    // Earlier contents are dropped. Depth and significantBits are set only for unpacked layouts;
    // the other paths write one byte per sample.
    out = PixelBuffer{};
    out.width = layout->width;
    out.height = layout->height;
    out.channels = layout->channels;
    if (layout->unpacked) out.depth = out.significantBits = layout->bits > 8 ? 16 : 8;
    out.data.resize(out.ByteSize());
    CopyMetadata(tif, out);
    if (layout->throughRgba) return ReadRgba(tif, source, out, error);
    if (layout->unpacked) return ReadUnpacked(tif, source, *layout, out, progress, error);
    const tmsize_t scanline = TIFFScanlineSize(tif);
    const size_t samples = size_t(out.width) * out.channels;
    // Direct reads need whole-byte samples with no row padding: 1, 2 or 8 bytes each.
    if (scanline != tmsize_t(samples * (layout->bits / 8))) return error = "TIFF scanline size does not match its width", false;
    std::vector<uint16_t> wide(layout->bits == 16 ? samples : 0);
    std::vector<uint64_t> widest(layout->bits == 64 ? samples : 0);  // 64-bit samples: ImageMagick refuses them
    for (uint32_t y = 0; y < out.height; ++y) {
        if (progress && y % kRowsPerReport == 0 && !progress->Report("Load/Image", y, out.height))
            return error = "cancelled", false;
        uint8_t* row = out.data.data() + size_t(y) * out.RowBytes();
        // 8-bit rows go straight into the output. Wider samples are read into a buffer in the
        // machine's byte order, then each is narrowed to one byte.
        void* target = layout->bits == 16 ? static_cast<void*>(wide.data())
            : layout->bits == 64          ? static_cast<void*>(widest.data())
                                          : row;
        if (TIFFReadScanline(tif, target, y, 0) < 0)
            return error = "TIFF row " + std::to_string(y) + " cannot be read" +
                       (source.message.empty() ? "" : ": " + source.message),
                   false;
        if (layout->bits == 64) {
            // Only the top 16 bits of each 64-bit sample reach Narrow.
            for (size_t i = 0; i < samples; ++i) row[i] = DirectPath::Narrow(uint32_t(widest[i] >> 48));
        }
        if (layout->bits == 16) {
            for (size_t i = 0; i < samples; ++i) row[i] = DirectPath::Narrow(wide[i]);
        }
    }
    return true;
}

// 64-bit samples are read as 8 bits: no other reader takes them. Unpacked samples come out in
// 8 or 16 bits. These layouts and libtiff's RGBA ones are read here whatever the output.
SourceFacts Facts(const Layout& l) {
    // Depth as decoded: 64-bit samples come out as 8 bits, and unpacked ones as 8 or 16.
    // Orientation is 1 because Plain takes only top-left images.
    const uint32_t depth = l.bits == 64 ? 8u : l.unpacked ? (l.bits > 8 ? 16u : 8u) : l.bits;
    SourceFacts facts{SourceKind::Tiff, "TIFF", l.width, l.height, l.channels, depth, 1};
    facts.ownReaderOnly = l.unpacked || l.throughRgba || l.bits == 64;
    return facts;
}

}  // namespace

std::optional<SourceFacts> TiffReader::Inspect(const uint8_t* data, size_t size) {
    // Classic TIFF headers only: II with 42 0, or MM with 0 42. Eight bytes cover the header up to
    // the first directory offset.
    const bool tiff = size >= 8 &&
        ((data[0] == 'I' && data[1] == 'I' && data[2] == 42 && data[3] == 0) ||
         (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && data[3] == 42));
    if (!tiff) return std::nullopt;
    Source source{data, size, 0, {}};
    // Declared before tif, so source outlives the handle that reads from it and reports to it.
    TiffPtr tif = Open(source);
    if (!tif) return std::nullopt;
    auto layout = Plain(tif.get());
    if (!layout) return std::nullopt;
    return Facts(*layout);
}

// "m": read, do not map the whole file. In a helper the program has opened the file already.
static TIFF* OpenFile(const std::string& path, TIFFOpenOptions* options) {
    // A negative descriptor means none was passed in, and libtiff opens the path itself.
    const int fd = PassedFiles::Open(path);
    if (fd < 0) return TIFFOpenExt(path.c_str(), "rm", options);
    TIFF* tif = TIFFFdOpenExt(fd, path.c_str(), "rm", options);
    // The descriptor is closed here only when libtiff could not open it.
    if (!tif) ::close(fd);
    return tif;
}

std::optional<SourceFacts> TiffReader::InspectFile(const std::string& path) {
    // Holds no bytes: this Source only gathers libtiff messages, which are discarded here.
    Source source{nullptr, 0, 0, {}};
    TIFFOpenOptions* options = QuietOptions(source);
    TiffPtr tif(OpenFile(path, options));
    TIFFOpenOptionsFree(options);
    auto layout = tif ? Plain(tif.get()) : std::nullopt;
    if (!layout) return std::nullopt;
    return Facts(*layout);
}

bool TiffReader::Decode(const uint8_t* data, size_t size, PixelBuffer& out, CodecProgress* progress, std::string& error) {
    Source source{data, size, 0, {}};
    TiffPtr tif = Open(source);
    // A failed open reaches ReadPixels as a null handle and is reported there.
    return ReadPixels(tif.get(), source, out, progress, error);
}

bool TiffReader::DecodeFile(const std::string& path, PixelBuffer& out, CodecProgress* progress, std::string& error) {
    Source source{nullptr, 0, 0, {}};
    TIFFOpenOptions* options = QuietOptions(source);
    TiffPtr tif(OpenFile(path, options));
    TIFFOpenOptionsFree(options);
    return ReadPixels(tif.get(), source, out, progress, error);
}

}  // namespace quill
