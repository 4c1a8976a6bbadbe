/*
 * Reads and writes the uncompressed start of a FLIF file. Parse checks the magic and decodes the
 * kind byte into the animated flag, the interlaced flag and the channel count. It then reads the
 * depth byte, the varint dimensions (stored minus one) and the frame count (stored minus two).
 * Next it walks the metadata chunks up to a zero byte, inflating the known ones as raw DEFLATE
 * when asked, and records where the range-coded data begins. Serialize writes the same layout, so
 * its output parses back.
 */
#include "FlifHeader.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace quill::flif {

namespace {

// Caps the inflated size of one metadata chunk at 64 MiB.
constexpr size_t kMaxMetadata = 64u << 20;

// Big-endian base-128: each byte adds 7 bits and a set high bit means more follow. At most 5 bytes
// are read and values above 32 bits are rejected. For example, 0x81 0x00 gives 128. Running out of
// data also fails.
bool ReadVarint(const uint8_t* data, size_t size, size_t& pos, uint64_t& value) {
    value = 0;
    for (int i = 0; i < 5; ++i) {
        if (pos >= size) return false;
        const uint8_t b = data[pos++];
        value = (value << 7) | (b & 0x7F);
        if (!(b & 0x80)) return value <= 0xFFFFFFFFull;
    }
    return false;
}

// First finds the highest nonzero 7-bit group, then writes the groups from the top with the
// continuation bit, the last one without it. For example, 300 gives shift 7 and emits 0x82 then
// 0x2C.
void WriteVarint(std::string& out, uint64_t v) {
    int shift = 0;
    while (shift + 7 < 64 && (v >> (shift + 7))) shift += 7;
    for (; shift > 0; shift -= 7) out.push_back(char(0x80 | ((v >> shift) & 0x7F)));
    out.push_back(char(v & 0x7F));
}

bool Inflate(const uint8_t* data, size_t size, std::vector<uint8_t>& out, std::string& error) {
    z_stream z{};
    // A negative window size selects raw DEFLATE without a zlib header.
    if (inflateInit2(&z, -15) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = uInt(size);
    uint8_t buf[16384];
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        z.next_out = buf;
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        out.insert(out.end(), buf, buf + (sizeof buf - z.avail_out));
        // Stops once the output passes the cap, or when input is exhausted while the output buffer
        // was not filled (a truncated stream). Both leave rc short of Z_STREAM_END, which is then
        // reported.
        if (out.size() > kMaxMetadata || (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0)) break;
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END) {
        error = out.size() > kMaxMetadata ? "FLIF metadata chunk inflates beyond " + std::to_string(kMaxMetadata >> 20) + " MiB"
                                          : std::string("FLIF metadata chunk does not inflate");
        return false;
    }
    return true;
}

std::string Deflate(const std::vector<uint8_t>& in) {
    z_stream z{};
    // Level 9 raw DEFLATE. The output is sized by deflateBound so that a single Z_FINISH call
    // completes.
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, uLong(in.size())), '\0');
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = uInt(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}  // namespace

bool FlifHeader::Parse(const uint8_t* data, size_t size, bool metadata, std::string& error) {
    if (size < 6 || std::memcmp(data, "FLIF", 4) != 0) {
        error = "not a FLIF file (no FLIF signature)";
        return false;
    }
    // The high nibble must be 3..6; 5 and above mean animated. The method is the high nibble minus
    // 2 (minus 4 when animated), and method 2 means interlaced. For example, 0x34 is a still,
    // non-interlaced 4-channel image, and 0x63 is an animated, interlaced 3-channel one.
    const int kind = data[4];
    const int high = kind >> 4;
    animated = high >= 5;
    const int method = high - 2 - (animated ? 2 : 0);
    channels = kind & 15;
    interlaced = method == 2;
    if (high < 3 || high > 6 || (channels != 1 && channels != 3 && channels != 4)) {
        error = "unsupported FLIF image kind byte " + std::to_string(kind);
        return false;
    }
    depthByte = data[5];
    if (depthByte != '0' && depthByte != '1' && depthByte != '2') {
        error = "unsupported FLIF depth byte " + std::to_string(depthByte);
        return false;
    }
    size_t pos = 6;
    uint64_t w, h, f = 0;
    if (!ReadVarint(data, size, pos, w) || !ReadVarint(data, size, pos, h) || (animated && !ReadVarint(data, size, pos, f))) {
        error = "FLIF header truncated or malformed at its dimensions";
        return false;
    }
    // Stored values are one less than the dimensions and two less than the frame count. A stored
    // dimension of 0xFFFFFFFF or more is rejected because adding one would wrap to 0.
    width = uint32_t(w + 1);
    height = uint32_t(h + 1);
    frames = animated ? uint32_t(std::min<uint64_t>(f + 2, 0xFFFFFFFFull)) : 1;
    if (w >= 0xFFFFFFFFull || h >= 0xFFFFFFFFull) {
        error = "FLIF dimensions out of range";
        return false;
    }
    // Metadata chunks until a zero byte.
    while (true) {
        if (pos >= size) {
            error = "FLIF header truncated in its metadata chunks";
            return false;
        }
        if (data[pos] == 0) {
            ++pos;
            break;
        }
        // Any nonzero byte below 32 where a chunk name should start marks a newer format.
        if (data[pos] < 32) {
            error = "FLIF file of a newer format version (marker " + std::to_string(data[pos]) + ")";
            return false;
        }
        if (pos + 4 > size) {
            error = "FLIF header truncated in a chunk name";
            return false;
        }
        const std::string name(reinterpret_cast<const char*>(data + pos), 4);
        pos += 4;
        uint64_t len;
        // The chunk length must fit in the bytes that remain.
        if (!ReadVarint(data, size, pos, len) || len > size - pos) {
            error = "FLIF chunk " + name + " is truncated";
            return false;
        }
        // Only iCCP, eXif and eXmp are kept. An unknown chunk is skipped only if its name starts
        // with a lowercase letter; otherwise it is treated as critical and rejected.
        std::vector<uint8_t>* target = name == "iCCP" ? &icc : name == "eXif" ? &exif : name == "eXmp" ? &xmp : nullptr;
        if (!target && !(name[0] >= 'a' && name[0] <= 'z')) {
            error = "FLIF chunk " + name + " is unknown and marked critical";
            return false;
        }
        if (target && metadata) {
            std::vector<uint8_t> bytes;
            if (!Inflate(data + pos, size_t(len), bytes, error)) {
                error += " (" + name + ")";
                return false;
            }
            // The "Exif\0\0" prefix is removed here, and Serialize adds it back.
            if (target == &exif && bytes.size() >= 6 && std::memcmp(bytes.data(), "Exif\0\0", 6) == 0)
                bytes.erase(bytes.begin(), bytes.begin() + 6);
            *target = std::move(bytes);
        }
        pos += size_t(len);
    }
    // The range-coded stream begins right after the terminating zero byte.
    dataOffset = pos;
    return true;
}

std::string FlifHeader::Serialize() const {
    std::string out = "FLIF";
    // Mirrors Parse: 0x30 or 0x40 for a still image (non-interlaced or interlaced), plus 0x20 when
    // animated, plus the channel count.
    out.push_back(char(0x20 + 16 * (interlaced ? 2 : 1) + (animated ? 0x20 : 0) + channels));
    out.push_back(char(depthByte));
    WriteVarint(out, width - 1);
    WriteVarint(out, height - 1);
    // Written as frames − 2 to match Parse's f + 2.
    if (animated) WriteVarint(out, frames - 2);
    auto chunk = [&](const char* name, const std::vector<uint8_t>& bytes, bool exifPrefix) {
        // Empty metadata is left out rather than written as an empty chunk.
        if (bytes.empty()) return;
        std::vector<uint8_t> body;
        if (exifPrefix) body.assign({'E', 'x', 'i', 'f', 0, 0});
        body.insert(body.end(), bytes.begin(), bytes.end());
        const std::string packed = Deflate(body);
        out.append(name, 4);
        WriteVarint(out, packed.size());
        out += packed;
    };
    chunk("iCCP", icc, false);
    chunk("eXif", exif, true);
    chunk("eXmp", xmp, false);
    out.push_back('\0');
    return out;
}

}  // namespace quill::flif
