/*
 * Parses the fixed BPG header fields and the optional extension block into a BpgHeader. Parse
 * validates the signature, then a parser instance walks the data, with pos_ advancing through
 * ReadUe7. Extension and animation payloads are read with size_ temporarily narrowed to their end,
 * so an overrun reports a truncation instead of reading past the block. Every failure goes through
 * Fail, which records the byte offset reached.
 */
#include "BpgHeaderParser.h"

#include <cstring>

namespace quill::bpg {

namespace {

constexpr uint8_t kMagic[4] = {0x42, 0x50, 0x47, 0xFB};
// Numbers above 2^30 are rejected. The check runs after each byte, so the 64-bit accumulator never
// overflows.
constexpr uint32_t kUe7Max = 1u << 30;

enum ExtensionTag : uint32_t { kExif = 1, kIcc = 2, kXmp = 3, kThumbnail = 4, kAnimation = 5 };

}  // namespace

uint32_t BpgHeader::ChromaFormatIdc() const {
    switch (pixelFormat) {
    case PixelFormat::Gray:
        return 0;
    case PixelFormat::Yuv420:
    case PixelFormat::Yuv420Mpeg2:
        return 1;
    case PixelFormat::Yuv422:
    case PixelFormat::Yuv422Mpeg2:
        return 2;
    case PixelFormat::Yuv444:
        return 3;
    }
    // Reached only for values outside the enum; ParseFixedFields never stores one, because it
    // rejects pixel formats above 5.
    return 0;
}

bool BpgHeaderParser::HasSignature(const uint8_t* data, size_t size) {
    return size >= sizeof kMagic && std::memcmp(data, kMagic, sizeof kMagic) == 0;
}

bool BpgHeaderParser::Parse(const uint8_t* data, size_t size, BpgHeader& out, std::string& error) {
    // out starts from defaults on every call, so no field from an earlier parse survives. A failed
    // parse can still leave fields set up to the point of failure.
    out = BpgHeader{};
    if (!HasSignature(data, size)) {
        error = "not a BPG file (signature missing)";
        return false;
    }
    BpgHeaderParser parser(data, size, error);
    return parser.ParseFixedFields(out);
}

bool BpgHeaderParser::Fail(const std::string& message) {
    error_ = "BPG header at byte " + std::to_string(pos_) + ": " + message;
    return false;
}

// Reads big-endian groups of 7 bits; a set high bit means another byte follows, up to 5 bytes.
// Example: 0x81 0x00 gives (1 << 7) | 0 = 128.
bool BpgHeaderParser::ReadUe7(const char* what, uint32_t& value) {
    uint64_t v = 0;
    for (int i = 0; i < 5; ++i) {
        if (pos_ >= size_) return Fail(std::string("file truncated in ") + what);
        const uint8_t byte = data_[pos_++];
        // A first byte of 0x80 adds only a leading zero group, so the same value has a shorter
        // form.
        if (i == 0 && byte == 0x80) return Fail(std::string("non-canonical number in ") + what);
        v = (v << 7) | (byte & 0x7F);
        if (v > kUe7Max) return Fail(std::string(what) + " too large (" + std::to_string(v) + ")");
        if (!(byte & 0x80)) {
            value = uint32_t(v);
            return true;
        }
    }
    return Fail(std::string("number too long in ") + what);
}

bool BpgHeaderParser::ParseFixedFields(BpgHeader& out) {
    // pos_ is set before the size check so that Fail reports byte 4.
    pos_ = 4;
    if (size_ < 6) return Fail("file truncated in the format bytes");
    const uint8_t b4 = data_[4];
    const uint8_t b5 = data_[5];
    pos_ = 6;

    // Byte 4: pixel format in the top 3 bits, the first alpha flag in bit 4, depth minus 8 in the
    // low nibble. Example: 0x22 gives format 1 (4:2:0), no alpha and 10 bits.
    const uint32_t pixelFormat = b4 >> 5;
    const bool alpha1 = (b4 >> 4) & 1;
    out.bitDepth = 8 + (b4 & 0x0F);
    // Byte 5: colour space in the top 4 bits, then extension, second alpha, limited range and
    // animation flags from bit 3 down.
    const uint32_t colorSpace = b5 >> 4;
    const bool extensionPresent = (b5 >> 3) & 1;
    const bool alpha2 = (b5 >> 2) & 1;
    out.limitedRange = (b5 >> 1) & 1;
    out.animated = b5 & 1;

    if (pixelFormat > 5) return Fail("invalid pixel format " + std::to_string(pixelFormat));
    if (out.bitDepth > 14) return Fail("unsupported bit depth " + std::to_string(out.bitDepth));
    if (colorSpace > 4) return Fail("reserved colour space " + std::to_string(colorSpace));
    out.pixelFormat = PixelFormat(pixelFormat);
    out.colorSpace = ColorSpace(colorSpace);
    if (out.pixelFormat == PixelFormat::Gray && out.colorSpace != ColorSpace::YCbCrBt601)
        return Fail("gray picture with colour space " + std::to_string(colorSpace));
    out.hasAlpha = alpha1;
    // Both alpha flags mean premultiplied alpha, the second alone means CMYK with a W plane, and
    // the first alone means straight alpha.
    out.premultiplied = alpha1 && alpha2;
    out.isCmyk = !alpha1 && alpha2;

    uint32_t pictureDataLength = 0;
    if (!ReadUe7("picture width", out.width) || !ReadUe7("picture height", out.height) ||
        !ReadUe7("picture data length", pictureDataLength))
        return false;
    if (out.width == 0 || out.height == 0)
        return Fail("empty picture size " + std::to_string(out.width) + "x" + std::to_string(out.height));

    if (extensionPresent) {
        uint32_t extensionLength = 0;
        if (!ReadUe7("extension data length", extensionLength)) return false;
        // pos_ never passes size_, because ReadUe7 advances only while pos_ < size_, so this
        // subtraction cannot wrap.
        if (extensionLength > size_ - pos_)
            return Fail("file truncated: extension data of " + std::to_string(extensionLength) + " bytes exceeds it (" +
                        std::to_string(size_ - pos_) + " left)");
        const size_t end = pos_ + extensionLength;
        if (!ParseExtensions(end, out)) return false;
        // Skipping to the block end ignores any trailing bytes inside it.
        pos_ = end;
    } else if (out.animated) {
        return Fail("animated file without animation control");
    }

    out.hevcOffset = pos_;
    if (pos_ >= size_) return Fail("file truncated before the picture data");
    const size_t available = size_ - pos_;
    // A stored length of zero means the picture data runs to the end of the file.
    if (pictureDataLength != 0 && pictureDataLength > available)
        return Fail("file truncated: picture data of " + std::to_string(pictureDataLength) + " bytes exceeds it (" +
                    std::to_string(available) + " left)");
    out.hevcSize = pictureDataLength != 0 ? pictureDataLength : available;
    return true;
}

bool BpgHeaderParser::ParseExtensions(size_t end, BpgHeader& out) {
    const size_t fileSize = size_;
    // Narrowing size_ makes ReadUe7 report a truncation at the block end rather than read into the
    // picture data. It is restored only on success.
    size_ = end;  // no extension field may reach past the block
    bool sawAnimation = false;
    while (pos_ < end) {
        uint32_t tag = 0;
        uint32_t length = 0;
        if (!ReadUe7("extension tag", tag) || !ReadUe7("extension length", length)) return false;
        if (length > end - pos_)
            return Fail("extension " + std::to_string(tag) + " of " + std::to_string(length) +
                        " bytes exceeds the extension block (" + std::to_string(end - pos_) + " left)");
        const uint8_t* payload = data_ + pos_;
        switch (tag) {
        case kExif:
            // A repeated tag replaces the earlier payload, so the last one wins.
            out.exif.assign(payload, payload + length);
            break;
        case kIcc:
            out.icc.assign(payload, payload + length);
            break;
        case kXmp:
            out.xmp.assign(payload, payload + length);
            break;
        case kAnimation:
            // The payload end is passed so that the control fields cannot read into the next
            // extension.
            if (!ParseAnimationControl(pos_ + length)) return false;
            sawAnimation = true;
            break;
        case kThumbnail:
        default:
            break;  // thumbnails and unknown tags are skipped
        }
        pos_ += length;
    }
    size_ = fileSize;
    if (out.animated && !sawAnimation) return Fail("animated file without animation control");
    return true;
}

// Validates the loop count and frame period, then discards them. Each value must fit 16 bits, and
// neither period term may be zero.
bool BpgHeaderParser::ParseAnimationControl(size_t end) {
    const size_t saved = pos_;
    const size_t savedSize = size_;
    size_ = end;
    uint32_t loopCount = 0, periodNum = 0, periodDen = 0;
    const bool ok = ReadUe7("loop count", loopCount) && ReadUe7("frame period numerator", periodNum) &&
        ReadUe7("frame period denominator", periodDen);
    size_ = savedSize;
    if (!ok) return false;
    if (loopCount > 0xFFFF || periodNum > 0xFFFF || periodDen > 0xFFFF || periodNum == 0 || periodDen == 0)
        return Fail("invalid animation control (loop " + std::to_string(loopCount) + ", period " + std::to_string(periodNum) +
                    "/" + std::to_string(periodDen) + ")");
    pos_ = saved;  // the caller skips the whole payload, trailing bytes included
    return true;
}

}  // namespace quill::bpg
