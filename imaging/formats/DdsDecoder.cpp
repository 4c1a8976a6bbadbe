/*
 * Decodes the first mipmap level of a DDS texture into an 8-bit PixelBuffer. ReadHeader checks the
 * signature, the header size and the dimensions, then ReadFormat picks one of three layouts from
 * the pixel-format block at byte 76: compressed blocks named by a FourCC or DXGI code, channel bit
 * masks, or an 8-bit palette. ReadHeader also moves dataOffset past the extended header and the
 * palette. Decode checks the limits and that LevelBytes fit in the file before it allocates
 * anything, runs the layout's decoder, then drops an alpha channel that is 255 everywhere. Probe
 * shares ReadHeader and reports only the size and a depth of 8.
 */
#include "DdsDecoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>

#include "BlockCompression.h"
#include "ByteReader.h"

namespace quill {
namespace {

constexpr size_t kHeaderSize = 128;  // "DDS " and the 124-byte header
// Extra header that follows the main one when the FourCC calls for it; its first word is the DXGI
// format code.
constexpr size_t kDx10HeaderSize = 20;
// Bits of the pixel-format flags word at byte 80, tested by ReadFormat, FromMasks and ReadHeader.
constexpr uint32_t kAlphaPixels = 0x1, kAlphaOnly = 0x2, kFourCc = 0x4, kPalette8 = 0x20, kRgb = 0x40, kYuv = 0x200,
                   kLuminance = 0x20000, kBumpDuDv = 0x80000;

// Selects which of DecodeBlocks, DecodePalette or DecodeMasks Decode runs.
enum class Layout { Blocks, Masks, Palette8 };

// How the first level's pixels are stored.
struct Format {
    Layout layout = Layout::Masks;
    // Writes RGBA for one 4x4 block; used only with Layout::Blocks, where blockBytes is the
    // block's compressed size.
    void (*block)(const uint8_t*, uint8_t*) = nullptr;
    uint32_t blockBytes = 0;
    uint32_t bits = 0;                // per pixel, for masks and palettes
    std::array<uint32_t, 4> masks{};  // R, G, B, A; luminance uses R only
    bool luminance = false;
    // For blocks, only the first this many bytes of each decoded RGBA pixel are kept, so 1 keeps R
    // and 3 drops A.
    uint32_t channels = 4;  // of the output
};

// Passes through to bc::DecodeBc1 with the two-pointer signature that Format::block takes.
void Bc1(const uint8_t* b, uint8_t* out) { bc::DecodeBc1(b, out); }

Format BlockFormat(void (*decode)(const uint8_t*, uint8_t*), uint32_t bytes, uint32_t channels) {
    Format f;
    f.layout = Layout::Blocks;
    f.block = decode;
    f.blockBytes = bytes;
    f.channels = channels;
    return f;
}

// The channel count follows from the masks: luminance gives 1, or 2 with an alpha mask, and colour
// gives 3, or 4 with an alpha mask. Channel scales each mask to 0..255 later.
Format MaskFormat(uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a, bool luminance = false) {
    Format f;
    f.bits = bits;
    f.masks = {r, g, b, a};
    f.luminance = luminance;
    f.channels = luminance ? (a ? 2 : 1) : (a ? 4 : 3);
    return f;
}

std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", v);
    return text;
}

// Shows the FourCC as quoted text, low byte first, when all four bytes are printable ASCII, and as
// hex otherwise, so error messages never carry control bytes.
std::string FourCcText(uint32_t v) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const char ch = char(v >> (8 * i));
        if (ch < 32 || ch > 126) return Hex(v);
        text += ch;
    }
    return "'" + text + "'";
}

// Maps a DX10 header's DXGI code to a Format; every code under one group of cases gets the same
// layout, and any code not listed fails with the number in the message.
bool FromDxgi(uint32_t dxgi, Format& f, std::string& error) {
    switch (dxgi) {
    case 70:
    case 71:
    case 72:
        f = BlockFormat(Bc1, 8, 4);
        return true;  // BC1
    case 73:
    case 74:
    case 75:
        f = BlockFormat(bc::DecodeBc2, 16, 4);
        return true;  // BC2
    case 76:
    case 77:
    case 78:
        f = BlockFormat(bc::DecodeBc3, 16, 4);
        return true;  // BC3
    case 79:
    case 80:
        f = BlockFormat(bc::DecodeBc4, 8, 1);
        return true;  // BC4
    case 82:
    case 83:
        f = BlockFormat(bc::DecodeBc5, 16, 3);
        return true;  // BC5
    case 97:
    case 98:
    case 99:
        f = BlockFormat(bc::DecodeBc7, 16, 4);
        return true;  // BC7
    case 27:
    case 28:
    case 29:
    case 30:
        // R in the first byte and A in the fourth, because DecodeMasks assembles pixels low byte
        // first.
        f = MaskFormat(32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000);
        return true;
    case 87:
    case 90:
    case 91:
        // B in the first byte and R in the third, with A in the fourth.
        f = MaskFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
        return true;
    case 88:
    case 92:
    case 93:
        // Same order with no alpha mask, so the fourth byte is ignored and the output has 3
        // channels.
        f = MaskFormat(32, 0xFF0000, 0xFF00, 0xFF, 0);
        return true;
    case 24:
    case 25:
        f = MaskFormat(32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000);
        return true;  // R10G10B10A2
    case 60:
    case 61:
    case 62:
        // Treated as luminance, which gives one output channel.
        f = MaskFormat(8, 0xFF, 0, 0, 0, true);
        return true;  // R8
    case 65:
        // Only an alpha mask is set, so Channel writes 0 for R, G and B and the output has 4
        // channels.
        f = MaskFormat(8, 0, 0, 0, 0xFF);
        return true;  // A8
    case 48:
    case 49:
        // B has no mask, so it comes out 0 in a 3-channel image.
        f = MaskFormat(16, 0xFF, 0xFF00, 0, 0);
        return true;  // R8G8
    case 85:
        f = MaskFormat(16, 0xF800, 0x7E0, 0x1F, 0);
        return true;  // B5G6R5
    case 86:
        f = MaskFormat(16, 0x7C00, 0x3E0, 0x1F, 0x8000);
        return true;  // B5G5R5A1
    case 115:
        f = MaskFormat(16, 0xF00, 0xF0, 0xF, 0xF000);
        return true;  // B4G4R4A4
    case 94:
    case 95:
    case 96:
        error = "BC6H (HDR) DDS textures are not supported";
        return false;
    case 81:
        f = BlockFormat(bc::DecodeBc4Signed, 8, 1);
        return true;  // BC4, signed
    case 84:
        f = BlockFormat(bc::DecodeBc5Signed, 16, 3);
        return true;  // BC5, signed
    default:
        error = "DDS DXGI format " + std::to_string(dxgi) + " is not supported";
        return false;
    }
}

// Compares the FourCC with four-character strings read as little-endian words, the order in which
// they lie in the file. For DX10, the DXGI code at byte 128 decides, once the file is known to
// hold the extended header.
bool FromFourCc(uint32_t fourCc, const uint8_t* data, size_t size, Format& f, std::string& error) {
    auto is = [&](const char* text) { return fourCc == ByteReader::Le32(reinterpret_cast<const uint8_t*>(text)); };
    if (is("DXT1")) return f = BlockFormat(Bc1, 8, 4), true;
    if (is("DXT2") || is("DXT3")) return f = BlockFormat(bc::DecodeBc2, 16, 4), true;
    if (is("DXT4") || is("DXT5")) return f = BlockFormat(bc::DecodeBc3, 16, 4), true;
    if (is("ATI1") || is("BC4U")) return f = BlockFormat(bc::DecodeBc4, 8, 1), true;
    if (is("ATI2") || is("BC5U")) return f = BlockFormat(bc::DecodeBc5, 16, 3), true;
    if (is("DX10")) {
        if (size < kHeaderSize + kDx10HeaderSize) return error = "DDS file ends inside its DX10 header", false;
        return FromDxgi(ByteReader::Le32(data + kHeaderSize), f, error);
    }
    if (is("BC4S")) return f = BlockFormat(bc::DecodeBc4Signed, 8, 1), true;
    if (is("BC5S")) return f = BlockFormat(bc::DecodeBc5Signed, 16, 3), true;
    error = "DDS compression " + FourCcText(fourCc) + " is not supported";
    return false;
}

// A mask that does not fit in the pixel, or none at all where one is needed, takes the usual
// layout of that bit count (writers leave masks empty or wrong for luminance and plain RGB).
bool FromMasks(const uint8_t* pf, Format& f, std::string& error) {
    // Offsets inside the 32-byte pixel-format block: flags at 4, the bit count at 12, and the R,
    // G, B and A masks from 16 on.
    const uint32_t flags = ByteReader::Le32(pf + 4), bits = ByteReader::Le32(pf + 12);
    uint32_t r = ByteReader::Le32(pf + 16), g = ByteReader::Le32(pf + 20), b = ByteReader::Le32(pf + 24),
             a = ByteReader::Le32(pf + 28);
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return error = "DDS pixel size of " + std::to_string(bits) + " bits is not supported", false;
    if (flags & (kYuv | kBumpDuDv)) return error = "DDS YUV and bump-map pixel formats are not supported", false;
    // Largest value a pixel of this size can hold, e.g. 0xFFFF for 16 bits; the shift is done in
    // 64 bits so that 32 bits stays in range.
    const uint64_t fits = (uint64_t(1) << bits) - 1;
    auto fit = [&](uint32_t& mask, uint32_t fallback) {
        if (mask == 0 || mask > fits) mask = fallback;
    };
    // The alpha mask counts only when one of the alpha flags is set, and it is dropped when it is
    // wider than the pixel.
    if (!(flags & kAlphaPixels) && !(flags & kAlphaOnly))
        a = 0;
    else if (a > fits)
        a = 0;
    if (flags & kLuminance) {
        if (bits > 16) return error = "DDS luminance of " + std::to_string(bits) + " bits is not supported", false;
        // Default luminance mask: 0xFF for 8 bits; for 16 bits, 0xFF when there is an alpha mask
        // and 0xFFFF when there is none.
        fit(r, bits == 8 ? 0xFF : (a ? 0xFF : 0xFFFF));
        // An alpha mask that overlaps the luminance bits is dropped, e.g. 16-bit masks 0xFFFF and
        // 0xFF00 give plain luminance.
        if (a & r) a = 0;
        return f = MaskFormat(bits, r, 0, 0, a, true), true;
    }
    // Alpha-only data without the RGB flag keeps its alpha mask, or uses the whole pixel when
    // there is none, with every colour mask at 0.
    if (flags & kAlphaOnly && !(flags & kRgb)) return f = MaskFormat(bits, 0, 0, 0, a ? a : uint32_t(fits)), true;
    // No colour masks at all: 24 and 32 bits put R in the third byte, 16 bits take the 5-6-5
    // split, and 8 bits has no default.
    if (r == 0 && g == 0 && b == 0) {
        if (bits == 24)
            r = 0xFF0000, g = 0xFF00, b = 0xFF;
        else if (bits == 32)
            r = 0xFF0000, g = 0xFF00, b = 0xFF;
        else if (bits == 16)
            r = 0xF800, g = 0x7E0, b = 0x1F;
        else
            return error = "DDS 8-bit colour without channel masks is not supported", false;
    }
    // Colour masks too wide for the pixel are an error here, whereas a bad luminance mask falls
    // back to its default.
    if (r > fits || g > fits || b > fits)
        return error = "DDS channel masks do not fit in " + std::to_string(bits) + " bits", false;
    f = MaskFormat(bits, r, g, b, a);
    return true;
}

// The pixel-format block starts at byte 76; a FourCC wins over the palette flag, and the palette
// flag wins over masks.
bool ReadFormat(const uint8_t* data, size_t size, Format& f, std::string& error) {
    const uint8_t* pf = data + 76;
    const uint32_t flags = ByteReader::Le32(pf + 4);
    if (flags & kFourCc) return FromFourCc(ByteReader::Le32(pf + 8), data, size, f, error);
    // Palette output always has 4 channels; DecodePalette decides whether alpha comes from the
    // palette.
    if (flags & kPalette8) {
        f.layout = Layout::Palette8;
        f.bits = 8;
        f.channels = 4;
        return true;
    }
    return FromMasks(pf, f, error);
}

struct Header {
    uint32_t width = 0, height = 0;
    size_t dataOffset = kHeaderSize;
    Format format;
};

// Needs the full 128-byte header, the signature word, a header size of 124 and a nonzero height
// (byte 12) and width (byte 16).
bool ReadHeader(const uint8_t* data, size_t size, Header& h, std::string& error) {
    if (size < kHeaderSize || ByteReader::Le32(data) != 0x20534444)
        return error = "not a DDS file (no \"DDS \" signature and 124-byte header)", false;
    if (ByteReader::Le32(data + 4) != 124)
        return error = "DDS header size is " + std::to_string(ByteReader::Le32(data + 4)) + ", not 124", false;
    h.height = ByteReader::Le32(data + 12);
    h.width = ByteReader::Le32(data + 16);
    if (h.width == 0 || h.height == 0)
        return error = "DDS image declares " + std::to_string(h.width) + " x " + std::to_string(h.height) + " pixels", false;
    if (!ReadFormat(data, size, h.format, error)) return false;
    // Adds the extended header's 20 bytes only when the FourCC flag is set and the code at byte 84
    // equals this constant; FromFourCc reads that extended header at byte 128.
    if (ByteReader::Le32(data + 84) == 0x30315844 && ByteReader::Le32(data + 80) & kFourCc) h.dataOffset += kDx10HeaderSize;
    // The 256 four-byte palette entries lie between the header and the indices; Decode finds them
    // 1024 bytes before dataOffset.
    if (h.format.layout == Layout::Palette8) h.dataOffset += 1024;
    return true;
}

// Bytes of the first level; checked against the file before anything is allocated for it.
uint64_t LevelBytes(const Header& h) {
    const Format& f = h.format;
    // Blocks round each side up to whole 4x4 blocks: a 10x6 BC1 image is 3x2 blocks of 8 bytes, 48
    // bytes. Other layouts take width times height times whole bytes per pixel.
    if (f.layout == Layout::Blocks) return uint64_t((h.width + 3) / 4) * ((h.height + 3) / 4) * f.blockBytes;
    return uint64_t(h.width) * h.height * (f.bits / 8);
}

// A channel scaled to 0..255 whatever its width: 4 bits 15 gives 255, 1 bit 1 gives 255.
uint8_t Channel(uint32_t pixel, uint32_t mask) {
    if (!mask) return 0;
    // Shifts the field down to the mask's lowest set bit, then scales the value v, whose maximum
    // is max, by 255/max with rounding: 5 bits holding 16 give (16*255+15)/31 = 132.
    const int shift = std::countr_zero(mask);
    const uint32_t max = mask >> shift;
    const uint32_t v = (pixel & mask) >> shift;
    return uint8_t((uint64_t(v) * 255 + max / 2) / max);
}

// Visits blocks in file order, one row of blocks at a time; blocks on the right and bottom edges
// are cut where the image ends, so a 5-pixel-wide image uses only the first column of its second
// block.
void DecodeBlocks(const Header& h, const uint8_t* src, PixelBuffer& out) {
    const Format& f = h.format;
    uint8_t rgba[4 * bc::kPixels];
    const uint32_t blocksX = (h.width + 3) / 4, blocksY = (h.height + 3) / 4;
    for (uint32_t by = 0; by < blocksY; ++by) {
        for (uint32_t bx = 0; bx < blocksX; ++bx, src += f.blockBytes) {
            f.block(src, rgba);
            for (uint32_t y = 0; y < 4 && by * 4 + y < h.height; ++y)
                for (uint32_t x = 0; x < 4 && bx * 4 + x < h.width; ++x) {
                    uint8_t* dst = out.data.data() + (size_t(by * 4 + y) * h.width + bx * 4 + x) * f.channels;
                    const uint8_t* px = rgba + 4 * (y * 4 + x);
                    // Copies the first `channels` bytes of each RGBA pixel.
                    for (uint32_t c = 0; c < f.channels; ++c) dst[c] = px[c];
                }
        }
    }
}

// Each pixel is 1 to 4 bytes assembled low byte first. The output is luminance or RGB, followed by
// alpha only when there is an alpha mask, which matches the channel count MaskFormat chose.
void DecodeMasks(const Header& h, const uint8_t* src, PixelBuffer& out) {
    const Format& f = h.format;
    const uint32_t bytes = f.bits / 8;
    uint8_t* dst = out.data.data();
    for (uint64_t i = 0, n = uint64_t(h.width) * h.height; i < n; ++i, src += bytes) {
        uint32_t pixel = 0;
        for (uint32_t b = 0; b < bytes; ++b) pixel |= uint32_t(src[b]) << (8 * b);
        if (f.luminance) {
            *dst++ = Channel(pixel, f.masks[0]);
        } else {
            for (int c = 0; c < 3; ++c) *dst++ = Channel(pixel, f.masks[c]);
        }
        if (f.masks[3]) *dst++ = Channel(pixel, f.masks[3]);
    }
}

// The palette's fourth byte is alpha; a palette whose alphas are all 0 is opaque.
void DecodePalette(const Header& h, const uint8_t* palette, const uint8_t* src, PixelBuffer& out) {
    bool anyAlpha = false;
    for (int i = 0; i < 256; ++i) anyAlpha |= palette[4 * i + 3] != 0;
    uint8_t* dst = out.data.data();
    for (uint64_t i = 0, n = uint64_t(h.width) * h.height; i < n; ++i, dst += 4) {
        // An index byte can only pick one of the 256 entries, so every lookup stays within the
        // palette.
        const uint8_t* entry = palette + 4 * src[i];
        dst[0] = entry[0], dst[1] = entry[1], dst[2] = entry[2], dst[3] = anyAlpha ? entry[3] : 255;
    }
}

// Images whose alpha is opaque everywhere lose the channel.
void DropOpaqueAlpha(PixelBuffer& out) {
    // Alpha is the last channel of each pixel; the first value other than 255 leaves the buffer as
    // it is.
    if (!out.HasAlpha()) return;
    const uint32_t n = out.channels;
    for (size_t i = n - 1; i < out.data.size(); i += n)
        if (out.data[i] != 255) return;
    // Compacts in place by skipping the last byte of every pixel; w never passes i, so no byte is
    // overwritten before it is read.
    size_t w = 0;
    for (size_t i = 0; i < out.data.size(); ++i)
        if (i % n != n - 1) out.data[w++] = out.data[i];
    out.data.resize(w);
    out.channels = n - 1;
}

}  // namespace

// Runs the same header and format checks as Decode, so a refused pixel format already fails here.
bool DdsDecoder::Probe(const uint8_t* data, size_t size, ProbeResult& out, std::string& error) {
    Header h;
    if (!ReadHeader(data, size, h, error)) return false;
    out.width = h.width;
    out.height = h.height;
    out.depth = 8;
    return true;
}

bool DdsDecoder::Decode(const uint8_t* data, size_t size, PixelBuffer& out, CodecProgress* progress, const DecodeLimits& limits,
                        std::string& error) {
    Header h;
    if (!ReadHeader(data, size, h, error)) return false;
    // Limits are checked before LevelBytes, whose products are taken in 64 bits.
    if (h.width > limits.maxDimension || h.height > limits.maxDimension || uint64_t(h.width) * h.height > limits.maxPixels)
        return error = "DDS image of " + std::to_string(h.width) + " x " + std::to_string(h.height) + " pixels is too large",
               false;
    const uint64_t need = LevelBytes(h);
    // Written as need > size - dataOffset so that no sum can overflow; an offset past the end
    // fails before the subtraction.
    if (h.dataOffset > size || need > size - h.dataOffset)
        return error = "DDS file is truncated: its " + std::to_string(h.width) + " x " + std::to_string(h.height) +
                   " pixels need " + std::to_string(need) + " bytes, " + std::to_string(size - std::min(size, h.dataOffset)) +
                   " are there",
               false;
    out = PixelBuffer{};
    out.width = h.width;
    out.height = h.height;
    out.channels = h.format.channels;
    out.depth = out.significantBits = 8;
    out.data.assign(out.ByteSize(), 0);
    const uint8_t* src = data + h.dataOffset;
    if (h.format.layout == Layout::Blocks)
        DecodeBlocks(h, src, out);
    else if (h.format.layout == Layout::Palette8)
        DecodePalette(h, src - 1024, src, out);
    else
        DecodeMasks(h, src, out);
    DropOpaqueAlpha(out);
    // Progress is reported once, after decoding; a cancel at that point still discards the result.
    if (progress && !progress->Report("Load/Image", 1, 1)) return error = "cancelled", false;
    return true;
}

}  // namespace quill
