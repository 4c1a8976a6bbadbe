/*
 * Decodes 8-bit indexed Photoshop documents into RGB or RGBA. ReadHeader walks the fixed header,
 * the palette, the image resources (searched only for a transparency index) and the layer section,
 * and records where the merged image starts. Probe stops there. Decode checks the limits, has
 * ReadIndices turn the merged image's first channel into one palette index per pixel, and expands
 * each index through the palette. The Header is the only state passed between these steps, and its
 * palette pointer points into the caller's data.
 */
#include "PsdIndexedDecoder.h"

#include <cstring>
#include <vector>

#include "ByteReader.h"

namespace quill {
namespace {

constexpr uint16_t kIndexedMode = 2;
constexpr uint16_t kTransparencyIndex = 0x0417;

struct Header {
    uint16_t version = 1;  // 2: PSB, with wider lengths
    uint32_t width = 0, height = 0;
    uint16_t channels = 0;
    const uint8_t* palette = nullptr;  // 256 reds, 256 greens, 256 blues
    int transparent = -1;              // palette index shown transparent, -1 for none
    size_t imageData = 0;              // offset of the merged image's compression word
};

bool ReadHeader(const uint8_t* data, size_t size, Header& h, std::string& error) {
    ByteReader r(data, size);
    uint32_t signature = 0;
    uint16_t depth = 0, mode = 0;
    // A short read, an unexpected signature or an unknown version is reported as not a Photoshop
    // document. Six bytes between version and channel count are skipped, and height is stored
    // before width.
    if (!r.U32BE(signature) || signature != 0x38425053 || !r.U16BE(h.version) || (h.version != 1 && h.version != 2) ||
        !r.Skip(6) || !r.U16BE(h.channels) || !r.U32BE(h.height) || !r.U32BE(h.width) || !r.U16BE(depth) || !r.U16BE(mode))
        return error = "not a Photoshop document", false;
    if (mode != kIndexedMode) return error = "Photoshop colour mode " + std::to_string(mode) + " is not indexed", false;
    if (depth != 8) return error = "indexed Photoshop document of " + std::to_string(depth) + " bits", false;
    if (h.width == 0 || h.height == 0 || h.channels == 0)
        return error = "Photoshop document declares " + std::to_string(h.width) + " x " + std::to_string(h.height) + " pixels",
               false;
    uint32_t paletteBytes = 0;
    // The palette section must hold at least 768 bytes (three planes of 256) and fit in the file.
    // A longer section is skipped whole, and only its first 768 bytes are used.
    if (!r.U32BE(paletteBytes) || paletteBytes < 768 || paletteBytes > r.Remaining())
        return error = "indexed Photoshop document without its 768-byte palette", false;
    h.palette = r.Here();
    r.Skip(paletteBytes);
    uint32_t resourceBytes = 0;
    if (!r.U32BE(resourceBytes) || resourceBytes > r.Remaining())
        return error = "Photoshop image resources run past the file", false;
    // Resources get their own reader bounded to their section, so a damaged block cannot read into
    // the layer section. Scanning stops at the first block with another type or with sizes that do
    // not fit.
    ByteReader resources(r.Here(), resourceBytes);
    r.Skip(resourceBytes);
    for (uint32_t type = 0; resources.U32BE(type) && type == 0x3842494D;) {  // "8BIM" blocks
        uint16_t id = 0, index = 0;
        uint8_t nameLength = 0;
        uint32_t length = 0;
        // The name is a length byte plus that many bytes, padded to an even total, so nameLength |
        // 1 skips name and padding: length 0 skips 1 byte, and length 4 skips 5.
        if (!resources.U16BE(id) || !resources.U8(nameLength) || !resources.Skip(nameLength | 1) || !resources.U32BE(length) ||
            length > resources.Remaining())
            break;
        // An index of 256 or more is ignored, which keeps later palette lookups within 256
        // entries. If the block repeats, the last valid one wins.
        if (id == kTransparencyIndex && length >= 2 && ByteReader(resources.Here(), length).U16BE(index) && index < 256)
            h.transparent = index;
        // Block data is padded to an even length.
        resources.Skip(length + (length & 1));
    }
    uint64_t layerBytes = 0;
    uint32_t narrow = 0;
    // PSB stores the layer section length in 8 bytes, PSD in 4.
    if (h.version == 1 ? !r.U32BE(narrow) : !r.U64BE(layerBytes)) return error = "Photoshop layer section is cut off", false;
    if (h.version == 1) layerBytes = narrow;
    if (!r.Skip(layerBytes)) return error = "Photoshop layer section runs past the file", false;
    // The merged image follows the layer section directly, and this is where its compression word
    // sits.
    h.imageData = r.Pos();
    return true;
}

// PackBits: a count n >= 0 copies n + 1 bytes, n in -127..-1 repeats the next byte 1 - n times.
bool UnpackRow(ByteReader& r, uint8_t* out, uint32_t width) {
    // Produces exactly width bytes. A run that would overshoot the row or the remaining input
    // fails the row, and a count byte of 128 is consumed as a no-op. A count of 253 gives 257 -
    // 253 = 4 copies.
    for (uint32_t x = 0; x < width;) {
        uint8_t count = 0, value = 0;
        if (!r.U8(count)) return false;
        if (count < 128) {
            const uint32_t n = count + 1u;
            if (n > width - x || n > r.Remaining()) return false;
            std::memcpy(out + x, r.Here(), n);
            r.Skip(n);
            x += n;
        } else if (count > 128) {
            const uint32_t n = 257u - count;
            if (n > width - x || !r.U8(value)) return false;
            std::memset(out + x, value, n);
            x += n;
        }
    }
    return true;
}

// The first channel of the merged image: one index per pixel.
bool ReadIndices(const uint8_t* data, size_t size, const Header& h, std::vector<uint8_t>& indices, std::string& error) {
    ByteReader r(data, size);
    uint16_t compression = 0;
    // Without two bytes for a compression word after the layer section, there is no merged image
    // to read.
    if (!r.Seek(h.imageData) || !r.U16BE(compression)) return error = "Photoshop document has no merged image", false;
    const uint64_t pixels = uint64_t(h.width) * h.height;
    if (compression == 0) {
        // For raw data, only the first width * height bytes (the first channel's plane) are taken,
        // and the other channels are ignored.
        if (pixels > r.Remaining()) return error = "Photoshop merged image is cut off", false;
        indices.assign(r.Here(), r.Here() + pixels);
        return true;
    }
    if (compression != 1)
        return error = "Photoshop merged image compression " + std::to_string(compression) + " is not supported", false;
    // Row byte counts of every channel come first: 2 bytes each, 4 in a PSB.
    const uint64_t countBytes = uint64_t(h.height) * h.channels * (h.version == 2 ? 4 : 2);
    if (!r.Skip(countBytes)) return error = "Photoshop merged image is cut off", false;
    indices.resize(pixels);
    for (uint32_t y = 0; y < h.height; ++y)
        if (!UnpackRow(r, indices.data() + size_t(y) * h.width, h.width))
            return error = "Photoshop merged image row " + std::to_string(y) + " is damaged or cut off", false;
    return true;
}

}  // namespace

bool PsdIndexedDecoder::Probe(const uint8_t* data, size_t size, ProbeResult& out, std::string& error) {
    Header h;
    if (!ReadHeader(data, size, h, error)) return false;
    out.width = h.width;
    out.height = h.height;
    out.depth = 8;
    return true;
}

bool PsdIndexedDecoder::Decode(const uint8_t* data, size_t size, PixelBuffer& out, CodecProgress* progress,
                               const DecodeLimits& limits, std::string& error) {
    Header h;
    if (!ReadHeader(data, size, h, error)) return false;
    // Limits are checked before the size estimate and before anything is allocated.
    if (h.width > limits.maxDimension || h.height > limits.maxDimension || uint64_t(h.width) * h.height > limits.maxPixels)
        return error =
                   "Photoshop document of " + std::to_string(h.width) + " x " + std::to_string(h.height) + " pixels is too large",
               false;
    // Every pixel takes at least one byte raw, or two per 128 pixels packed: more than the file
    // holds is refused before anything is allocated.
    if (uint64_t(h.width) * h.height / 64 > size) return error = "Photoshop merged image is cut off", false;
    std::vector<uint8_t> indices;
    if (!ReadIndices(data, size, h, indices, error)) return false;
    out = PixelBuffer{};
    out.width = h.width;
    out.height = h.height;
    // An alpha channel is added only when the resources named a transparency index.
    out.channels = h.transparent >= 0 ? 4 : 3;
    out.data.resize(out.ByteSize());
    uint8_t* dst = out.data.data();
    // Each index is 0..255, so the three lookups stay within the 768-byte palette.
    for (uint8_t i : indices) {
        *dst++ = h.palette[i], *dst++ = h.palette[256 + i], *dst++ = h.palette[512 + i];
        if (out.channels == 4) *dst++ = i == h.transparent ? 0 : 255;
    }
    // Progress is reported once, after all the work; a cancel at that point still fails the decode
    // and discards the result.
    if (progress && !progress->Report("Load/Image", 1, 1)) return error = "cancelled", false;
    return true;
}

}  // namespace quill
