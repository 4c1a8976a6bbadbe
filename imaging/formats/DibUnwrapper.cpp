/*
 * Turns a DIB, which is BMP data without its file header, into a complete BMP file. ReadHeader
 * reads either the 12-byte core layout with 16-bit sizes or the longer layouts with signed 32-bit
 * sizes, and Validate bounds the planes, bit count, size and colour count. PixelOffset computes
 * where the pixels start from the header, the masks and the colour table, corrects that from
 * sizeImage when the end of the file makes another start more likely, and checks that enough bytes
 * follow. Unwrap then returns an embedded JPEG or PNG stream as it is, or prepends a 14-byte file
 * header whose offset is the pixel offset plus 14.
 */
#include "DibUnwrapper.h"

#include <algorithm>
#include <cstdlib>

#include "ByteReader.h"

namespace quill {
namespace {

enum Compression : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3, kJpeg = 4, kPng = 5, kAlphaBitfields = 6 };

struct DibHeader {
    uint32_t headerSize = 0;
    int64_t width = 0;
    int64_t height = 0;
    uint16_t planes = 0;
    uint16_t bitCount = 0;
    uint32_t compression = kRgb;
    uint32_t sizeImage = 0;
    uint32_t clrUsed = 0;
};

// Accepts 12, every size from 16 to 64, 108 and 124; any other value means the data is not taken
// as a DIB.
bool KnownHeaderSize(uint32_t s) { return s == 12 || (s >= 16 && s <= 64) || s == 108 || s == 124; }

// Needs 16 bytes even for a 12-byte header. An unknown size is reported before a size larger than
// the file.
bool ReadHeader(const uint8_t* data, size_t size, DibHeader& h, std::string& error) {
    if (size < 16) {
        error = "DIB too short for an info header: " + std::to_string(size) + " bytes";
        return false;
    }
    h.headerSize = ByteReader::Le32(data);
    if (!KnownHeaderSize(h.headerSize)) {
        error = "DIB info header size " + std::to_string(h.headerSize) + " is not a known BMP header size";
        return false;
    }
    if (h.headerSize > size) {
        error =
            "DIB info header of " + std::to_string(h.headerSize) + " bytes exceeds the file (" + std::to_string(size) + " bytes)";
        return false;
    }
    const uint8_t* p = data + 4;
    // The 12-byte header holds unsigned 16-bit width and height, so its height is never negative,
    // and it has no compression field.
    if (h.headerSize == 12) {
        h.width = ByteReader::Le16(p);
        h.height = ByteReader::Le16(p + 2);
        h.planes = ByteReader::Le16(p + 4);
        h.bitCount = ByteReader::Le16(p + 6);
        return true;
    }
    // Width and height are signed 32-bit values; a negative height marks top-down rows, and
    // Validate and the byte counts use its absolute value.
    h.width = int32_t(ByteReader::Le32(p));
    h.height = int32_t(ByteReader::Le32(p + 4));
    h.planes = ByteReader::Le16(p + 8);
    h.bitCount = ByteReader::Le16(p + 10);
    // OS/2 headers may stop after any field; absent fields keep their zero defaults.
    if (h.headerSize >= 20) h.compression = ByteReader::Le32(data + 16);
    if (h.headerSize >= 24) h.sizeImage = ByteReader::Le32(data + 20);
    if (h.headerSize >= 36) h.clrUsed = ByteReader::Le32(data + 32);
    return true;
}

bool Validate(const DibHeader& h, std::string& error) {
    if (h.planes != 1) {
        error = "DIB planes is " + std::to_string(h.planes) + ", expected 1";
        return false;
    }
    const uint16_t b = h.bitCount;
    // A bit count of 0 is allowed only when the pixels are an embedded JPEG or PNG.
    const bool embedded = h.compression == kJpeg || h.compression == kPng;
    if (!(b == 1 || b == 2 || b == 4 || b == 8 || b == 16 || b == 24 || b == 32 || (b == 0 && embedded))) {
        error = "DIB bit count " + std::to_string(b) + " is not supported";
        return false;
    }
    // INT32_MIN is refused because its absolute value does not fit in 32 signed bits.
    if (h.width <= 0 || h.height == 0 || h.height == INT32_MIN) {
        error = "DIB size " + std::to_string(h.width) + "x" + std::to_string(h.height) + " is invalid";
        return false;
    }
    if (uint64_t(h.width) * uint64_t(std::llabs(h.height)) > DibUnwrapper::kMaxPixels) {
        error = "DIB size " + std::to_string(h.width) + "x" + std::to_string(std::llabs(h.height)) + " exceeds the pixel limit";
        return false;
    }
    if (h.clrUsed > 65536) {
        error = "DIB colour table of " + std::to_string(h.clrUsed) + " entries is implausible";
        return false;
    }
    return true;
}

// Offset assuming the pixels follow the header, masks and colour table directly. Only a 40-byte
// header is followed by masks (12 bytes for three, 16 for four). A 12-byte header always has the
// full table of 3-byte entries, e.g. 8 bits gives 12 + 256 * 3 = 780. Otherwise clrUsed counts
// 4-byte entries, and 0 means the full table for 1 to 8 bits and none above.
uint64_t FormulaOffset(const DibHeader& h) {
    uint64_t maskBytes = 0;
    if (h.headerSize == 40 && h.compression == kBitfields) maskBytes = 12;
    if (h.headerSize == 40 && h.compression == kAlphaBitfields) maskBytes = 16;
    const uint64_t entrySize = h.headerSize == 12 ? 3 : 4;
    uint64_t entries = h.clrUsed;
    if (h.headerSize == 12 || entries == 0) entries = h.bitCount <= 8 && h.bitCount > 0 ? 1u << h.bitCount : 0;
    return h.headerSize + maskBytes + entries * entrySize;
}

bool Uncompressed(const DibHeader& h) {
    return h.headerSize == 12 || h.compression == kRgb || h.compression == kBitfields || h.compression == kAlphaBitfields;
}

uint64_t UncompressedPixelBytes(const DibHeader& h) {
    // Rows are padded to whole 32-bit words: width 3 at 24 bits is 72 bits, rounded up to 96 bits,
    // which is 12 bytes.
    const uint64_t rowBytes = (uint64_t(h.width) * h.bitCount + 31) / 32 * 4;
    return rowBytes * uint64_t(std::llabs(h.height));
}

// In 32-bit BI_RGB pixels the fourth byte is reserved; many writers leave it 0. When it is 0
// everywhere it carries no alpha, and the picture must not come out invisible: make it opaque.
void OpaqueIfAlphaAllZero(const DibHeader& h, uint8_t* pixels, uint64_t bytes) {
    if (h.headerSize < 40 || h.bitCount != 32 || h.compression != kRgb) return;
    // Scans only the bytes of the pixel rows, never any data after them.
    const uint64_t used = std::min(bytes, UncompressedPixelBytes(h));
    for (uint64_t i = 3; i < used; i += 4)
        if (pixels[i] != 0) return;
    for (uint64_t i = 3; i < used; i += 4) pixels[i] = 0xFF;
}

}  // namespace

bool DibUnwrapper::PixelOffset(const uint8_t* data, size_t size, uint64_t& offset, std::string& error) {
    DibHeader h;
    if (!ReadHeader(data, size, h, error) || !Validate(h, error)) return false;
    offset = FormulaOffset(h);
    // Some writers append the colour masks after a V4/V5 header too, or pad the colour table.
    // sizeImage then tells where the pixels really start, counted back from the end.
    if (h.sizeImage != 0 && h.sizeImage <= size) {
        const uint64_t fromEnd = size - h.sizeImage;
        // fromEnd must lie past both the header and the formula offset. It is used when the
        // formula leaves too few bytes for uncompressed pixels, or when it lies exactly 12 bytes
        // later, the size of three masks.
        const bool fromEndPlausible = fromEnd >= h.headerSize && fromEnd > offset;
        const bool shortOfPixels = offset > size || (Uncompressed(h) && size - offset < UncompressedPixelBytes(h));
        if (fromEndPlausible && (shortOfPixels || fromEnd == offset + 12)) offset = fromEnd;
    }
    if (offset > size) {
        error = "DIB pixel data would start at byte " + std::to_string(offset) + ", beyond the file (" + std::to_string(size) +
            " bytes)";
        return false;
    }
    if (Uncompressed(h) && size - offset < UncompressedPixelBytes(h)) {
        error = "DIB pixel data truncated: " + std::to_string(UncompressedPixelBytes(h)) + " bytes needed at byte " +
            std::to_string(offset) + ", " + std::to_string(size - offset) + " present";
        return false;
    }
    // Compressed pixels need at least one byte after the header.
    if (!Uncompressed(h) && offset == size) {
        error = "DIB has no pixel data after its header";
        return false;
    }
    return true;
}

bool DibUnwrapper::Unwrap(const uint8_t* data, size_t size, std::string& out, std::string& extensionHint, std::string& error) {
    uint64_t offset = 0;
    if (!PixelOffset(data, size, offset, error)) return false;
    // Compression is read again from the raw header; a header shorter than 20 bytes has no such
    // field and counts as uncompressed.
    const uint32_t compression = ByteReader::Le32(data) >= 20 ? ByteReader::Le32(data + 16) : kRgb;
    // Only headers of 40 bytes or more can hold JPEG or PNG; the stream is every byte from the
    // pixel offset to the end.
    if (ByteReader::Le32(data) >= 40 && (compression == kJpeg || compression == kPng)) {
        out.assign(reinterpret_cast<const char*>(data) + offset, size - offset);
        extensionHint = compression == kJpeg ? "jpg" : "png";
        return true;
    }
    // The BMP file-size field is 32 bits wide and includes the 14 added bytes.
    if (size > UINT32_MAX - 14) {
        error = "DIB of " + std::to_string(size) + " bytes is too large for a BMP file";
        return false;
    }
    const uint32_t fileSize = uint32_t(size + 14);
    const uint32_t pixelStart = uint32_t(offset + 14);
    // Bytes 2 to 5 hold the file size and bytes 10 to 13 the pixel start, both little-endian;
    // bytes 6 to 9 stay 0.
    uint8_t header[14] = {'B', 'M'};
    for (int i = 0; i < 4; ++i) {
        header[2 + i] = uint8_t(fileSize >> (8 * i));
        header[10 + i] = uint8_t(pixelStart >> (8 * i));
    }
    out.reserve(fileSize);
    out.assign(reinterpret_cast<const char*>(header), sizeof header);
    out.append(reinterpret_cast<const char*>(data), size);
    DibHeader h;
    // Reads again the header that PixelOffset has already accepted, to decide on the alpha fix.
    ReadHeader(data, size, h, error);
    // The fix works on the copy in out, from the pixel start and over at most the bytes after the
    // offset; the input is left unchanged.
    OpaqueIfAlphaAllZero(h, reinterpret_cast<uint8_t*>(out.data()) + pixelStart, size - offset);
    extensionHint = "bmp";
    return true;
}

}  // namespace quill
