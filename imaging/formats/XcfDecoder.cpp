/*
 * Flattens a GIMP XCF file into one RGBA image. Reader wraps ByteReader and throws Fail on any
 * short read or out-of-range seek; Probe and Decode turn Fail into an error string. Decode reads
 * the header, the image properties (compression, colour map) and the layer pointer list, then each
 * layer's header. It then composites from the bottom layer up, tile by tile through ReadHierarchy,
 * with normal-mode blending, group visibility and opacity, and an optional mask. The float canvas
 * is finally quantised to 8 or 16 bits. Every read follows a Seek, because all helpers share the
 * one reader position.
 */
#include "XcfDecoder.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "ByteReader.h"

namespace quill {
namespace {

// Drawables are cut into 64 x 64 tiles; the last tile of a row or column holds the remainder.
constexpr uint32_t kTile = 64;
constexpr uint32_t kMaxSide = 1u << 19;  // GIMP itself stops at 524288
// Bounds the property loop, so a list with no PROP_END ends in an error rather than running on.
constexpr uint32_t kMaxProperties = 100000;

enum Prop : uint32_t {
    kPropEnd = 0,
    kPropColormap = 1,
    kPropOpacity = 6,
    kPropVisible = 8,
    kPropApplyMask = 11,
    kPropOffsets = 15,
    kPropCompression = 17,
    kPropGroupItem = 29,
    kPropItemPath = 30,
    kPropFloatOpacity = 33,
};
enum Compression : uint8_t { kNone = 0, kRle = 1, kZlib = 2 };

// How one stored component is encoded.
struct Precision {
    uint32_t bytes = 1;
    bool isFloat = false;
    bool linear = false;
};

// Thrown for every format or range error and caught only in Probe and Decode.
struct Fail {
    std::string text;
};

class Reader {
public:
    Reader(const uint8_t* data, size_t size)
        : r_(data, size) { }
    uint32_t U32() {
        uint32_t v;
        if (!r_.U32BE(v)) throw Fail{"XCF data ends at byte " + std::to_string(r_.Pos())};
        return v;
    }
    uint8_t U8() {
        uint8_t v;
        if (!r_.U8(v)) throw Fail{"XCF data ends at byte " + std::to_string(r_.Pos())};
        return v;
    }
    // Offsets are 4 bytes, or 8 once `wide` is set; ReadImageHeader sets it before any offset is
    // read.
    uint64_t Pointer() {
        if (!wide) return U32();
        uint64_t v;
        if (!r_.U64BE(v)) throw Fail{"XCF data ends at byte " + std::to_string(r_.Pos())};
        return v;
    }
    void Seek(uint64_t pos, const char* what) {
        if (!r_.Seek(pos)) throw Fail{std::string("XCF ") + what + " offset " + std::to_string(pos) + " is beyond the file"};
    }
    void Skip(uint64_t n) {
        if (!r_.Skip(n))
            throw Fail{"XCF field of " + std::to_string(n) + " bytes runs past the end at byte " + std::to_string(r_.Pos())};
    }
    // XCF strings are a 32-bit length followed by that many bytes; names are skipped unread.
    void String() { Skip(U32()); }
    size_t Pos() const { return r_.Pos(); }
    size_t Remaining() const { return r_.Remaining(); }
    const uint8_t* Here() const { return r_.Here(); }
    size_t Size() const { return r_.Size(); }

    bool wide = false;  // 64-bit offsets (version 11 and later)

private:
    ByteReader r_;
};

// `start` is the file offset of the payload, which is read later by seeking back to it.
struct Property {
    uint32_t type;
    uint32_t length;
    size_t start;
};

// Reads a property list up to PROP_END; each property's payload stays in the file.
std::vector<Property> ReadProperties(Reader& r) {
    std::vector<Property> props;
    for (uint32_t n = 0; n < kMaxProperties; ++n) {
        const uint32_t type = r.U32(), length = r.U32();
        if (type == kPropEnd) return props;
        // The payload is skipped by its declared length; Skip throws if that length runs past the
        // file's end.
        props.push_back({type, length, r.Pos()});
        r.Skip(length);
    }
    throw Fail{"XCF property list does not end"};
}

// Returns the first property of `type` whose payload has at least `minLength` bytes; shorter ones
// are ignored as if absent.
const Property* Find(const std::vector<Property>& props, uint32_t type, uint32_t minLength) {
    for (const auto& p : props)
        if (p.type == type && p.length >= minLength) return &p;
    return nullptr;
}

struct Image {
    uint32_t version = 0;
    uint32_t width = 0, height = 0, baseType = 0;
    Precision precision;
    uint8_t compression = kRle;
    std::vector<uint8_t> colormap;  // RGB triples
};

// Files before version 4 have no precision field and stay 8-bit. Versions 4 to 6 number five
// precisions directly. From version 7 the hundreds give the storage, and a code ending in 00 is
// linear: 500 is linear half float, 550 non-linear half float.
Precision PrecisionOf(uint32_t version, uint32_t code) {
    if (version < 4) return {};
    if (version < 7) {  // the early high-bit-depth numbering
        static const Precision early[] = {
            {1, false, false}, {2, false, false}, {4, false, false}, {2, true, true}, {4, true, true}};
        if (code < 5) return early[code];
        throw Fail{"XCF precision " + std::to_string(code) + " is unknown"};
    }
    const bool linear = code % 100 == 0;
    switch (code / 100) {
    case 1:
        return {1, false, linear};
    case 2:
        return {2, false, linear};
    case 3:
        return {4, false, linear};
    case 5:
        return {2, true, linear};
    case 6:
        return {4, true, linear};
    case 7:
        return {8, true, linear};
    }
    throw Fail{"XCF precision " + std::to_string(code) + " is unknown"};
}

Image ReadImageHeader(Reader& r) {
    // 26 bytes covers the 9-byte signature, the 4-byte version tag, its terminator, and width,
    // height and base type.
    if (r.Size() < 26 || std::memcmp(r.Here(), "gimp xcf ", 9) != 0) throw Fail{"not an XCF file: no 'gimp xcf' signature"};
    Image img;
    const std::string tag(reinterpret_cast<const char*>(r.Here()) + 9, 4);
    if (tag == "file")
        img.version = 0;
    else if (tag[0] == 'v' && std::isdigit(uint8_t(tag[1])) && std::isdigit(uint8_t(tag[2])) && std::isdigit(uint8_t(tag[3])))
        img.version = uint32_t(std::stoi(tag.substr(1)));
    else
        throw Fail{"XCF version '" + tag + "' is unknown"};
    // Skips the signature, the tag and its terminating byte (9 + 4 + 1).
    r.Skip(14);
    img.width = r.U32();
    img.height = r.U32();
    img.baseType = r.U32();
    if (img.version >= 4) img.precision = PrecisionOf(img.version, r.U32());
    r.wide = img.version >= 11;
    // Sides are capped at kMaxSide; base types above 2 are refused.
    if (img.width == 0 || img.height == 0 || img.width > kMaxSide || img.height > kMaxSide || img.baseType > 2)
        throw Fail{"XCF image " + std::to_string(img.width) + "x" + std::to_string(img.height) + " of type " +
                   std::to_string(img.baseType) + " is invalid"};
    return img;
}

// ---- pixels ------------------------------------------------------------------------------

float SrgbFromLinear(float v) { return v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1 / 2.4f) - 0.055f; }

// Half floats are widened by rebiasing the exponent from 15 to 127 (adding 112): 0x3C00 has
// exponent 15 and becomes 127 << 23, which is 1.0. Exponent 0 is subnormal, mant × 2^-24, and
// exponent 31 stays infinity or NaN.
float HalfToFloat(uint16_t h) {
    const uint32_t sign = uint32_t(h >> 15) << 31, exp = (h >> 10) & 0x1F, mant = h & 0x3FF;
    if (exp == 0) return (sign ? -1.f : 1.f) * std::ldexp(float(mant), -24);
    const uint32_t bits = exp == 31 ? sign | 0x7F800000u | mant << 13 : sign | (exp + 112) << 23 | mant << 13;
    return std::bit_cast<float>(bits);
}

// One big-endian component as 0..1 (colour components of linear precisions become sRGB).
float Component(const uint8_t* p, const Precision& pr, bool colour) {
    float v = 0;
    if (!pr.isFloat) {
        uint64_t x = 0;
        for (uint32_t i = 0; i < pr.bytes; ++i) x = x << 8 | p[i];
        // Integers are scaled by their largest value: a 16-bit 0x8000 gives 32768 / 65535, about
        // 0.50001.
        v = float(double(x) / double((uint64_t(1) << (8 * pr.bytes)) - 1));
    } else if (pr.bytes == 2) {
        v = HalfToFloat(ByteReader::Be16(p));
    } else if (pr.bytes == 4) {
        v = std::bit_cast<float>(ByteReader::Be32(p));
    } else {
        // Doubles are assembled from two big-endian 32-bit halves, high half first.
        v = float(std::bit_cast<double>(uint64_t(ByteReader::Be32(p)) << 32 | ByteReader::Be32(p + 4)));
    }
    // NaN and infinity become 0 before clamping, because std::clamp would pass NaN through.
    if (!std::isfinite(v)) v = 0;
    v = std::clamp(v, 0.f, 1.f);
    return colour && pr.linear ? SrgbFromLinear(v) : v;
}

// GIMP's tile RLE: per byte plane, runs and literals with optional 16-bit long counts.
bool DecodeRle(const uint8_t* in, size_t inSize, uint8_t* out, size_t pixels, uint32_t bpp) {
    size_t i = 0;
    for (uint32_t plane = 0; plane < bpp; ++plane) {
        size_t o = 0;
        while (o < pixels) {
            if (i >= inSize) return false;
            uint32_t op = in[i++];
            const bool literal = op >= 128;
            size_t n;
            if (op == 127 || op == 128) {
                if (i + 2 > inSize) return false;
                n = size_t(in[i]) << 8 | in[i + 1];
                i += 2;
            } else {
                n = literal ? 256 - op : op + 1;
            }
            if (n > pixels - o) return false;
            if (literal) {
                if (n > inSize - i) return false;
                for (size_t k = 0; k < n; ++k) out[(o + k) * bpp + plane] = in[i + k];
                i += n;
            } else {
                if (i >= inSize) return false;
                const uint8_t v = in[i++];
                for (size_t k = 0; k < n; ++k) out[(o + k) * bpp + plane] = v;
            }
            o += n;
        }
    }
    return true;
}

// Fails unless zlib yields exactly `outSize` bytes, so a short or over-long stream counts as
// damage.
bool DecodeZlib(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize) {
    uLongf produced = uLongf(outSize);
    return uncompress(out, &produced, in, uLong(inSize)) == Z_OK && produced == outSize;
}

// Converts one stored pixel of `type` (0 RGB, 1 RGBA, 2 grey, 3 grey+alpha, 4 indexed,
// 5 indexed+alpha; masks use grey) to RGBA.
void ToRgba(const uint8_t* p, uint32_t type, const Image& img, float* out) {
    const Precision& pr = img.precision;
    const uint32_t b = pr.bytes;
    switch (type) {
    case 0:
    case 1:
        for (int c = 0; c < 3; ++c) out[c] = Component(p + c * b, pr, true);
        out[3] = type == 1 ? Component(p + 3 * b, pr, false) : 1.f;
        return;
    case 2:
    case 3:
        out[0] = out[1] = out[2] = Component(p, pr, true);
        out[3] = type == 3 ? Component(p + b, pr, false) : 1.f;
        return;
    default: {
        const size_t index = p[0];
        for (int c = 0; c < 3; ++c) out[c] = index * 3 + 2 < img.colormap.size() ? img.colormap[index * 3 + c] / 255.f : 0.f;
        out[3] = type == 5 ? p[1] / 255.f : 1.f;
    }
    }
}

// Type 0 has 3 components, 1 has 4, 3 and 5 have 2, and 2 and 4 have 1.
uint32_t ComponentsOf(uint32_t type) { return type == 0 ? 3 : type == 1 ? 4 : type == 3 || type == 5 ? 2 : 1; }

// Receives one decoded tile: its position and size in the drawable, and its pixels as straight
// RGBA floats, row after row.
using TileSink = std::function<void(uint32_t x, uint32_t y, uint32_t w, uint32_t h, const float* rgba)>;

// The part of a rectangle at (x, y) on the canvas, in pixels.
uint64_t OnCanvas(const Image& img, int64_t x, int64_t y, uint64_t w, uint64_t h) {
    const int64_t left = std::max<int64_t>(x, 0), top = std::max<int64_t>(y, 0);
    const int64_t right = std::min<int64_t>(x + int64_t(w), img.width), bottom = std::min<int64_t>(y + int64_t(h), img.height);
    return right > left && bottom > top ? uint64_t(right - left) * uint64_t(bottom - top) : 0;
}

// Reads a hierarchy (the pixel tiles of a layer or mask) tile by tile, so that no drawable is
// ever held whole: memory stays bounded by the canvas whatever sizes the layers claim. With an
// offset, the drawable is a layer at (x, y): tiles that fall outside the canvas are not decoded.
void ReadHierarchy(Reader& r, const Image& img, uint32_t type, uint32_t width, uint32_t height, const TileSink& sink,
                   const int64_t* at = nullptr) {
    // The hierarchy repeats the drawable's size and bytes per pixel. Indexed data has one byte per
    // component whatever the precision, so a mismatch means the offsets point at something else.
    const uint32_t hw = r.U32(), hh = r.U32(), bpp = r.U32();
    const bool indexed = type >= 4;
    const uint32_t expectedBpp = ComponentsOf(type) * (indexed ? 1 : img.precision.bytes);
    if (hw != width || hh != height || bpp != expectedBpp)
        throw Fail{"XCF pixel data " + std::to_string(hw) + "x" + std::to_string(hh) + " at " + std::to_string(bpp) +
                   " bytes per pixel does not match its layer (" + std::to_string(width) + "x" + std::to_string(height) + ", " +
                   std::to_string(expectedBpp) + ")"};
    // Only the first level, at full size, is read.
    r.Seek(r.Pointer(), "level");
    const uint32_t lw = r.U32(), lh = r.U32();
    if (lw != width || lh != height) throw Fail{"XCF level size does not match its layer"};
    const uint32_t cols = (width + kTile - 1) / kTile, rows = (height + kTile - 1) / kTile;
    const uint64_t tiles = uint64_t(cols) * rows;
    // The whole tile table must fit in the file before any entry is read.
    if (tiles * (r.wide ? 8 : 4) > r.Remaining())
        throw Fail{"XCF tile table of " + std::to_string(tiles) + " tiles runs past the end"};
    const size_t table = r.Pos();

    std::vector<uint8_t> tile(size_t(kTile) * kTile * bpp);
    std::vector<float> rgba(size_t(kTile) * kTile * 4);
    for (uint64_t t = 0; t < tiles; ++t) {
        // Decoding a tile moves the shared reader, so the table entry is re-sought on every pass.
        r.Seek(table + t * (r.wide ? 8 : 4), "tile table");
        const uint64_t offset = r.Pointer();
        // The next tile's offset bounds this tile's data.
        const uint64_t following = t + 1 < tiles ? r.Pointer() : 0;
        // Tiles run row by row: with width 130 there are 3 columns, and tile 2 starts at x 128
        // with width 2.
        const uint32_t tx = uint32_t(t % cols) * kTile, ty = uint32_t(t / cols) * kTile;
        const uint32_t tw = std::min(kTile, width - tx), th = std::min(kTile, height - ty);
        const size_t bytes = size_t(tw) * th * bpp;
        // Tiles wholly off the canvas are skipped before their data is touched.
        if (at && OnCanvas(img, at[0] + tx, at[1] + ty, tw, th) == 0) continue;
        r.Seek(offset, "tile");
        // A tile's data ends where the next one starts (or, for the last, at the end of the file).
        const uint64_t end = following > offset ? std::min<uint64_t>(following, r.Size()) : r.Size();
        const size_t available = size_t(end - offset);
        bool ok = false;
        if (img.compression == kNone)
            ok = available >= bytes && (std::memcpy(tile.data(), r.Here(), bytes), true);
        else if (img.compression == kRle)
            ok = DecodeRle(r.Here(), available, tile.data(), size_t(tw) * th, bpp);
        else if (img.compression == kZlib)
            ok = DecodeZlib(r.Here(), available, tile.data(), bytes);
        else
            throw Fail{"XCF compression " + std::to_string(img.compression) + " is not supported"};
        if (!ok) throw Fail{"XCF tile " + std::to_string(t) + " at byte " + std::to_string(offset) + " is damaged or truncated"};
        // Tile buffers are sized for a full tile; an edge tile uses only its first tw × th pixels,
        // packed in rows of tw.
        for (size_t i = 0; i < size_t(tw) * th; ++i) ToRgba(&tile[i * bpp], type, img, &rgba[i * 4]);
        sink(tx, ty, tw, th, rgba.data());
    }
}

// ---- layers ------------------------------------------------------------------------------

struct Layer {
    uint32_t width = 0, height = 0, type = 0;
    int32_t x = 0, y = 0;
    bool visible = true, group = false, applyMask = false;
    float opacity = 1;
    std::vector<uint32_t> path;  // position in the layer tree; empty at the top level
    // File offsets of the pixel hierarchy and the mask; a mask offset of 0 means none.
    uint64_t hierarchy = 0, mask = 0;
};

// The whole property list is scanned first, then the needed payloads are visited by seeking. Last,
// the reader returns to just after the list to read the hierarchy and mask offsets.
Layer ReadLayer(Reader& r, const Image& img) {
    Layer l;
    l.width = r.U32();
    l.height = r.U32();
    l.type = r.U32();
    if (l.width == 0 || l.height == 0 || l.width > kMaxSide || l.height > kMaxSide || l.type > 5)
        throw Fail{"XCF layer " + std::to_string(l.width) + "x" + std::to_string(l.height) + " of type " +
                   std::to_string(l.type) + " is invalid"};
    r.String();
    const auto props = ReadProperties(r);
    const size_t after = r.Pos();
    auto u32At = [&](size_t at) {
        r.Seek(at, "property");
        return r.U32();
    };
    if (auto p = Find(props, kPropVisible, 4)) l.visible = u32At(p->start) != 0;
    if (auto p = Find(props, kPropOpacity, 4)) l.opacity = std::min(255u, u32At(p->start)) / 255.f;
    // A float opacity, when present, replaces the 0 to 255 one read just above; 128 there would
    // give about 0.502.
    if (auto p = Find(props, kPropFloatOpacity, 4)) l.opacity = std::clamp(std::bit_cast<float>(u32At(p->start)), 0.f, 1.f);
    if (auto p = Find(props, kPropApplyMask, 4)) l.applyMask = u32At(p->start) != 0;
    if (auto p = Find(props, kPropOffsets, 8)) {
        l.x = int32_t(u32At(p->start));
        // The y offset follows x directly in the same payload; both are signed.
        l.y = int32_t(r.U32());
    }
    // A group marker counts at any payload length.
    l.group = Find(props, kPropGroupItem, 0) != nullptr;
    if (auto p = Find(props, kPropItemPath, 4)) {
        r.Seek(p->start, "property");
        // At most 64 path entries are kept.
        for (uint32_t i = 0; i < std::min<uint32_t>(p->length / 4, 64); ++i) l.path.push_back(r.U32());
    }
    // std::clamp passes a NaN bit pattern through unchanged, so a non-finite opacity is reset
    // here.
    if (!std::isfinite(l.opacity)) l.opacity = 1;
    r.Seek(after, "layer");
    l.hierarchy = r.Pointer();
    l.mask = r.Pointer();
    return l;
}

// A layer mask as one value per layer pixel. Masks larger than their layer are refused.
std::vector<float> ReadMask(Reader& r, const Image& img, const Layer& layer) {
    // A mask is stored like a channel: its size, a name, its properties, then an offset to its
    // hierarchy.
    r.Seek(layer.mask, "layer mask");
    const uint32_t w = r.U32(), h = r.U32();
    if (w != layer.width || h != layer.height)
        throw Fail{"XCF layer mask " + std::to_string(w) + "x" + std::to_string(h) + " does not match its layer"};
    r.String();
    ReadProperties(r);
    r.Seek(r.Pointer(), "mask pixels");
    std::vector<float> mask(size_t(w) * h);
    // Masks are decoded as grey (type 2) without clipping, since they are indexed in layer
    // coordinates; the first of the equal RGB values is kept.
    ReadHierarchy(r, img, 2, w, h, [&](uint32_t x, uint32_t y, uint32_t tw, uint32_t th, const float* rgba) {
        for (uint32_t j = 0; j < th; ++j)
            for (uint32_t i = 0; i < tw; ++i) mask[size_t(y + j) * w + x + i] = rgba[(size_t(j) * tw + i) * 4];
    });
    return mask;
}

// A layer shows only when it and every group around it are visible; groups' opacities multiply.
bool EffectiveVisibility(const Layer& l, const std::map<std::vector<uint32_t>, const Layer*>& groups, float& opacity) {
    opacity = l.opacity;
    if (!l.visible) return false;
    std::vector<uint32_t> prefix = l.path;
    while (!prefix.empty()) {
        prefix.pop_back();
        const auto it = groups.find(prefix);
        if (it == groups.end()) continue;
        if (!it->second->visible) return false;
        opacity *= it->second->opacity;
    }
    return true;
}

// Draws one tile of a layer over the canvas (normal mode, straight alpha).
void Over(std::vector<float>& canvas, const Image& img, const Layer& l, uint32_t tx, uint32_t ty, uint32_t tw, uint32_t th,
          const float* rgba, const std::vector<float>& mask, float opacity) {
    for (uint32_t j = 0; j < th; ++j) {
        const int64_t cy = int64_t(l.y) + ty + j;
        if (cy < 0 || cy >= img.height) continue;
        for (uint32_t i = 0; i < tw; ++i) {
            const int64_t cx = int64_t(l.x) + tx + i;
            if (cx < 0 || cx >= img.width) continue;
            const float* s = &rgba[(size_t(j) * tw + i) * 4];
            float a = s[3] * opacity;
            // The mask is read at the layer pixel, not at the canvas pixel.
            if (!mask.empty()) a *= mask[size_t(ty + j) * l.width + tx + i];
            if (a <= 0) continue;
            float* d = &canvas[(size_t(cy) * img.width + size_t(cx)) * 4];
            const float outA = a + d[3] * (1 - a);
            for (int c = 0; c < 3; ++c) d[c] = (s[c] * a + d[c] * d[3] * (1 - a)) / outA;
            d[3] = outA;
        }
    }
}

// After each payload the reader returns to the end of the list, where the layer pointer list
// starts.
void ReadImageProperties(Reader& r, Image& img) {
    for (const auto& p : ReadProperties(r)) {
        if (p.type == kPropCompression && p.length >= 1) {
            const size_t back = r.Pos();
            r.Seek(p.start, "property");
            img.compression = r.U8();
            r.Seek(back, "property");
        } else if (p.type == kPropColormap && p.length >= 4) {
            const size_t back = r.Pos();
            r.Seek(p.start, "property");
            // The colour map is a 32-bit entry count, capped here at 256, followed by RGB triples.
            const uint32_t n = std::min<uint32_t>(r.U32(), 256);
            if (n * 3 > r.Remaining()) throw Fail{"XCF colour map runs past the end"};
            img.colormap.assign(r.Here(), r.Here() + n * 3);
            r.Seek(back, "property");
        }
    }
}

// Reads offsets up to a zero terminator, refusing lists longer than XcfDecoder::kMaxLayers.
std::vector<uint64_t> ReadPointerList(Reader& r) {
    std::vector<uint64_t> list;
    for (uint64_t p = r.Pointer(); p != 0; p = r.Pointer()) {
        if (list.size() >= XcfDecoder::kMaxLayers)
            throw Fail{"XCF lists more than " + std::to_string(XcfDecoder::kMaxLayers) + " layers"};
        list.push_back(p);
    }
    return list;
}

void WriteOutput(const std::vector<float>& canvas, const Image& img, PixelBuffer& out) {
    out = PixelBuffer{};
    out.width = img.width;
    out.height = img.height;
    out.channels = 4;
    // Only 8-bit integer sources give 8-bit output; every other precision gives 16 bits.
    const bool eightBit = img.precision.bytes == 1 && !img.precision.isFloat;
    out.depth = eightBit ? 8 : 16;
    out.significantBits = eightBit ? 8 : 16;
    out.data.resize(out.ByteSize());
    for (size_t i = 0; i < canvas.size(); ++i) {
        const float v = std::clamp(canvas[i], 0.f, 1.f);
        if (eightBit)
            out.data[i] = uint8_t(std::lround(v * 255));
        else
            out.Samples16()[i] = uint16_t(std::lround(v * 65535));
    }
}

}  // namespace

// Reads only the header; a bad signature, version, size or precision makes it fail.
bool XcfDecoder::Probe(const uint8_t* data, size_t size, ProbeResult& out, std::string& error) {
    try {
        Reader r(data, size);
        const Image img = ReadImageHeader(r);
        out.width = img.width;
        out.height = img.height;
        return true;
    } catch (const Fail& f) {
        error = f.text;
        return false;
    }
}

bool XcfDecoder::Decode(const uint8_t* data, size_t size, PixelBuffer& out, CodecProgress* progress, const DecodeLimits& limits,
                        std::string& error) {
    try {
        Reader r(data, size);
        Image img = ReadImageHeader(r);
        const uint64_t pixels = uint64_t(img.width) * img.height;
        // The canvas holds four 4-byte floats per pixel, hence pixels × 16 against maxBytes.
        if (img.width > limits.maxDimension || img.height > limits.maxDimension || pixels > limits.maxPixels ||
            pixels * 16 > limits.maxBytes)
            throw Fail{"XCF image " + std::to_string(img.width) + "x" + std::to_string(img.height) +
                       " exceeds the decode limits"};
        ReadImageProperties(r, img);
        const std::vector<uint64_t> layerOffsets = ReadPointerList(r);

        std::vector<Layer> layers;
        for (uint64_t at : layerOffsets) {
            r.Seek(at, "layer");
            layers.push_back(ReadLayer(r, img));
        }
        std::map<std::vector<uint32_t>, const Layer*> groups;
        // `groups` points into `layers`, which is not changed after this point, so the pointers
        // stay valid.
        for (const auto& l : layers)
            if (l.group) groups[l.path] = &l;

        // Layers may share their tiles, so a small file can ask for any amount of compositing:
        // the work is bounded by what the layers cover, whatever the file's size.
        uint64_t work = 0;
        for (const auto& l : layers)
            if (!l.group) work += OnCanvas(img, l.x, l.y, l.width, l.height);
        if (work > limits.maxCompositePixels)
            throw Fail{"XCF layers cover " + std::to_string(work) + " pixels in all (" + std::to_string(layers.size()) +
                       " layers), more than the " + std::to_string(limits.maxCompositePixels) + " this program composites"};

        std::vector<float> canvas(size_t(pixels) * 4, 0.f);
        // The list runs from the top layer down: draw from the bottom up.
        for (size_t i = layers.size(); i-- > 0;) {
            // Progress counts layers drawn so far; a false return cancels.
            if (progress && !progress->Report("Load/Image", int64_t(layers.size() - 1 - i), int64_t(layers.size())))
                throw Fail{"cancelled"};
            const Layer& l = layers[i];
            float opacity = 1;
            if (l.group || !EffectiveVisibility(l, groups, opacity) || opacity <= 0) continue;
            // A layer wholly off the canvas is skipped before its mask or pixels are read.
            if (OnCanvas(img, l.x, l.y, l.width, l.height) == 0) continue;  // nothing of it shows: not read
            std::vector<float> mask;
            if (l.applyMask && l.mask != 0) {
                // The mask is held whole at the layer's size, one 4-byte float per pixel, so it is
                // checked against the limits first.
                if (uint64_t(l.width) * l.height * 4 > limits.maxBytes || uint64_t(l.width) * l.height > limits.maxPixels)
                    throw Fail{"XCF layer mask " + std::to_string(l.width) + "x" + std::to_string(l.height) +
                               " exceeds the decode limits"};
                mask = ReadMask(r, img, l);
            }
            r.Seek(l.hierarchy, "layer pixels");
            // The offset lets ReadHierarchy skip tiles that fall off the canvas.
            const int64_t at[2] = {l.x, l.y};
            ReadHierarchy(
                r, img, l.type, l.width, l.height,
                [&](uint32_t x, uint32_t y, uint32_t w, uint32_t h, const float* rgba) {
                    Over(canvas, img, l, x, y, w, h, rgba, mask, opacity);
                },
                at);
        }
        WriteOutput(canvas, img, out);
        // The final report marks all layers done after the output is written.
        if (progress) progress->Report("Load/Image", int64_t(layers.size()), int64_t(layers.size()));
        return true;
    } catch (const Fail& f) {
        error = f.text;
        return false;
    } catch (const std::bad_alloc&) {
        error = "XCF decoding ran out of memory";
        return false;
    }
}

}  // namespace quill
