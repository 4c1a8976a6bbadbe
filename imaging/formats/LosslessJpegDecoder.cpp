/*
 * Decodes a lossless JPEG in two passes over the markers. ReadFrame finds the SOF3 header and
 * where it ends. Decode then walks the file again from the start, collecting Huffman tables and
 * the restart interval wherever they appear. For each scan it reads the entropy-coded data through
 * BitStream and turns each symbol from NextSymbol into a signed difference that is added to a
 * value predicted from neighbours. Samples live interleaved in one 16-bit array, nc per pixel, so
 * each scan fills only its own components; they are copied to an 8- or 16-bit PixelBuffer at the
 * end.
 */
#include "LosslessJpegDecoder.h"

#include <array>
#include <vector>

#include "ByteReader.h"

namespace quill {
namespace {

// Canonical decoding tables indexed by code length 1 to 16: minCode is the first code of a length,
// valPtr the index in `values` of its first symbol.
struct Huffman {
    bool defined = false;
    std::array<int32_t, 18> maxCode{};  // largest code of each length, -1 when none
    std::array<int32_t, 17> valPtr{};
    std::array<int32_t, 17> minCode{};
    std::vector<uint8_t> values;
};

// Codes of each length are consecutive, and the next length starts at (last code + 1) << 1. For
// counts of 0 at length 1 and 3 at length 2, the codes are 00, 01 and 10, with minCode[2] = 0,
// maxCode[2] = 2 and valPtr[2] = 0; length 3 then starts at code 6.
bool BuildHuffman(const uint8_t* counts, const uint8_t* values, size_t n, Huffman& h) {
    h.values.assign(values, values + n);
    int32_t code = 0, k = 0;
    for (int length = 1; length <= 16; ++length) {
        h.valPtr[length] = k;
        h.minCode[length] = code;
        code += counts[length - 1];
        k += counts[length - 1];
        h.maxCode[length] = counts[length - 1] ? code - 1 : -1;
        // More codes than a length can hold, e.g. 3 codes of length 1 (3 > 2), means the counts
        // are inconsistent.
        if (code > (1 << length)) return false;
        code <<= 1;
    }
    h.maxCode[17] = INT32_MAX;
    h.defined = true;
    return true;
}

// Entropy-coded bits with byte stuffing; a marker ends the data (zeros are read past it).
class BitStream {
public:
    BitStream(const uint8_t* data, size_t size, size_t pos)
        : data_(data)
        , size_(size)
        , pos_(pos) { }
    // Bits come most significant first; a new byte is fetched whenever the 8 buffered bits run
    // out.
    int Bit() {
        if (count_ == 0) Fill();
        --count_;
        return int(acc_ >> count_ & 1);
    }
    uint32_t Bits(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = v << 1 | uint32_t(Bit());
        return v;
    }
    // Skips to the byte after the next RSTn marker.
    bool Restart() {
        // Buffered bits of the previous interval are dropped. The search starts at pos_, which
        // Fill leaves on the marker it stopped at.
        count_ = 0;
        marker_ = false;
        while (pos_ + 1 < size_) {
            if (data_[pos_] == 0xFF && data_[pos_ + 1] >= 0xD0 && data_[pos_ + 1] <= 0xD7) return pos_ += 2, true;
            ++pos_;
        }
        return false;
    }
    size_t Pos() const { return pos_; }
    bool Exhausted() const { return exhausted_; }

private:
    void Fill() {
        uint8_t byte = 0;
        // 0xFF 0x00 is a stuffed 0xFF data byte. 0xFF followed by anything else is a marker, which
        // stops the stream without being consumed, so Pos() points at it; a 0xFF as the last byte
        // counts as a marker.
        if (!marker_ && pos_ < size_) {
            byte = data_[pos_];
            if (byte == 0xFF) {
                const uint8_t next = pos_ + 1 < size_ ? data_[pos_ + 1] : 0xD9;
                if (next == 0x00)
                    pos_ += 2;
                else
                    marker_ = true, byte = 0;
            } else {
                ++pos_;
            }
        } else {
            // Past a marker or the end, zero bytes are supplied. Reaching the end of the buffer
            // marks the stream exhausted at once; after a marker, 65 zero bytes pass before the
            // next fill marks it exhausted.
            exhausted_ = exhausted_ || pos_ >= size_;
            if (zerosPastEnd_++ > 64) exhausted_ = true;
        }
        acc_ = byte;
        count_ = 8;
    }

    const uint8_t* data_;
    size_t size_, pos_;
    uint32_t acc_ = 0;
    int count_ = 0;
    bool marker_ = false, exhausted_ = false;
    int zerosPastEnd_ = 0;
};

// Bits are added one at a time until the code fits its length; lengths with no codes have maxCode
// -1, so every code passes over them. Returns -1 when no code ends within 16 bits or the index
// falls outside the table's values.
int NextSymbol(BitStream& in, const Huffman& h) {
    int32_t code = in.Bit();
    int length = 1;
    while (length <= 16 && code > h.maxCode[length]) code = code << 1 | in.Bit(), ++length;
    if (length > 16) return -1;
    const size_t index = size_t(h.valPtr[length] + code - h.minCode[length]);
    return index < h.values.size() ? h.values[index] : -1;
}

struct Frame {
    uint32_t precision = 0, width = 0, height = 0;
    std::vector<uint8_t> ids;
};

// Walks segments from after SOI to the first frame header and returns the offset just past it in
// `after`. Bytes other than 0xFF are skipped, and fill bytes, TEM and RST/SOI markers carry no
// length.
bool ReadFrame(const uint8_t* data, size_t size, Frame& f, size_t& after, std::string& error) {
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return error = "not a JPEG file", false;
    size_t pos = 2;
    while (pos + 4 <= size) {
        if (data[pos] != 0xFF) {
            ++pos;
            continue;
        }
        const uint8_t marker = data[pos + 1];
        if (marker == 0xFF || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            pos += marker == 0xFF ? 1 : 2;
            continue;
        }
        const uint32_t length = ByteReader::Be16(data + pos + 2);
        // A segment running past the buffer ends the search, which is then reported as a missing
        // frame header.
        if (length < 2 || pos + 2 + length > size) break;
        // C4, C8 and CC share the SOF range but are DHT, a reserved code and DAC.
        const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof) {
            if (marker != 0xC3) return error = "not a Huffman-coded lossless JPEG", false;
            const uint8_t* p = data + pos + 4;
            f.precision = p[0], f.height = ByteReader::Be16(p + 1), f.width = ByteReader::Be16(p + 3);
            const uint32_t n = p[5];
            // The header holds 8 bytes counted in the length besides 3 bytes per component.
            if (length < 8 + 3 * n || n == 0 || n > 4) return error = "lossless JPEG frame header is damaged", false;
            for (uint32_t c = 0; c < n; ++c) {
                // The sampling byte holds the horizontal and vertical factors, which must both be
                // 1.
                if (p[7 + 3 * c] != 0x11) return error = "subsampled lossless JPEG is not supported", false;
                f.ids.push_back(p[6 + 3 * c]);
            }
            if (f.precision < 2 || f.precision > 16)
                return error = "lossless JPEG precision " + std::to_string(f.precision) + " is not valid", false;
            if (f.width == 0 || f.height == 0)
                return error = "lossless JPEG declares " + std::to_string(f.width) + " x " + std::to_string(f.height) + " pixels",
                       false;
            after = pos + 2 + length;
            return true;
        }
        pos += 2 + length;
    }
    return error = "JPEG file has no frame header", false;
}

}  // namespace

bool LosslessJpegDecoder::Probe(const uint8_t* data, size_t size, ProbeResult& out, std::string& error) {
    Frame f;
    size_t after = 0;
    if (!ReadFrame(data, size, f, after, error)) return false;
    // Precision above 8 bits is reported as depth 16, as Decode produces.
    out.width = f.width, out.height = f.height, out.depth = f.precision > 8 ? 16 : 8;
    return true;
}

bool LosslessJpegDecoder::Decode(const uint8_t* data, size_t size, PixelBuffer& out, CodecProgress* progress,
                                 const DecodeLimits& limits, std::string& error) {
    Frame f;
    size_t frameEnd = 0;
    if (!ReadFrame(data, size, f, frameEnd, error)) return false;
    // Tables and the restart interval may come anywhere before the scan, the frame header too.
    size_t pos = 2;
    // The length check below rejects, e.g., 4000 x 3000 three-component data unless the file holds
    // at least 36,000,000 bits (4.5 MB), before anything is allocated.
    const uint32_t nc = uint32_t(f.ids.size());
    // Every sample needs at least one bit.
    if (uint64_t(f.width) * f.height * nc > uint64_t(size) * 8)
        return error = "lossless JPEG data is too short for " + std::to_string(f.width) + " x " + std::to_string(f.height) +
                   " pixels",
               false;
    if (uint64_t(f.width) * f.height > limits.maxPixels) return error = "lossless JPEG is too large", false;
    // Zero-filled, so components that no scan covers stay 0; component c of pixel (x, y) is at (y
    // * width + x) * nc + c.
    std::vector<uint16_t> samples(size_t(f.width) * f.height * nc, 0);
    std::array<Huffman, 4> tables;
    uint32_t restartInterval = 0;
    bool anyScan = false;
    while (pos + 4 <= size) {
        if (data[pos] != 0xFF) {
            ++pos;
            continue;
        }
        const uint8_t marker = data[pos + 1];
        if (marker == 0xD9) break;
        // Fill bytes and RST markers between segments carry no length.
        if (marker == 0xFF || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += marker == 0xFF ? 1 : 2;
            continue;
        }
        const uint32_t length = ByteReader::Be16(data + pos + 2);
        if (length < 2 || pos + 2 + length > size) return error = "lossless JPEG segment runs past the end of the file", false;
        const uint8_t* p = data + pos + 4;
        const size_t segmentEnd = pos + 2 + length;
        if (marker == 0xC4) {
            // A DHT segment may hold several tables, each a class/id byte, 16 counts and the
            // values they sum to. Only class 0 is accepted, and a table whose id is already
            // defined is replaced for later scans.
            for (size_t q = pos + 4; q + 17 <= segmentEnd;) {
                const uint8_t tc = data[q] >> 4, th = data[q] & 15;
                size_t n = 0;
                for (int i = 0; i < 16; ++i) n += data[q + 1 + i];
                if (tc != 0 || th > 3 || q + 17 + n > segmentEnd || !BuildHuffman(data + q + 1, data + q + 17, n, tables[th]))
                    return error = "lossless JPEG Huffman table is damaged", false;
                q += 17 + n;
            }
        } else if (marker == 0xDD && length >= 4) {
            // The interval counts pixels; 0 turns restarts off.
            restartInterval = ByteReader::Be16(p);
        } else if (marker == 0xDA) {
            // frameEnd is the end of the SOF segment; a scan before it is rejected.
            if (pos < frameEnd) return error = "lossless JPEG scan comes before its frame header", false;
            const uint32_t ns = p[0];
            if (ns == 0 || ns > nc || length < 6 + 2 * ns) return error = "lossless JPEG scan header is damaged", false;
            std::vector<uint32_t> comps;
            std::vector<const Huffman*> huff;
            for (uint32_t i = 0; i < ns; ++i) {
                uint32_t c = 0;
                while (c < nc && f.ids[c] != p[1 + 2 * i]) ++c;
                const uint8_t td = p[2 + 2 * i] >> 4;
                if (c == nc || td > 3 || !tables[td].defined)
                    return error = "lossless JPEG scan names an unknown component or table", false;
                comps.push_back(c);
                huff.push_back(&tables[td]);
            }
            // The predictor sits in the spectral-start byte and the point transform in the low
            // nibble of the last byte; the spectral-end byte is not read.
            const uint32_t predictor = p[1 + 2 * ns], pointTransform = p[3 + 2 * ns] & 15;
            if (predictor < 1 || predictor > 7 || pointTransform >= f.precision)
                return error = "lossless JPEG predictor " + std::to_string(predictor) + " is not valid", false;
            BitStream in(data, size, segmentEnd);
            // Values are coded in precision - pointTransform bits. The first pixel of the scan and
            // of each restart interval is predicted as the midpoint, e.g. 2048 for 12 bits with no
            // point transform. Sums wrap to that width through mask, e.g. 4000 + 200 = 4200, and
            // 4200 & 4095 = 104.
            const int32_t initial = 1 << (f.precision - pointTransform - 1);
            const uint32_t mask = (1u << (f.precision - pointTransform)) - 1;
            uint32_t sinceRestart = 0;
            uint32_t restartRow = 0;   // the row the current restart interval began in
            bool restartFirst = true;  // the next pixel starts a restart interval
            for (uint32_t y = 0; y < f.height; ++y) {
                for (uint32_t x = 0; x < f.width; ++x) {
                    // Each counted pixel holds one sample of every scan component. When the
                    // interval is reached, the stream jumps past the next RST marker and
                    // prediction starts over.
                    if (restartInterval && sinceRestart == restartInterval) {
                        if (!in.Restart()) return error = "lossless JPEG restart marker is missing", false;
                        sinceRestart = 0, restartFirst = true, restartRow = y;
                    }
                    for (size_t i = 0; i < comps.size(); ++i) {
                        uint16_t* s = samples.data() + (size_t(y) * f.width + x) * nc + comps[i];
                        // Strides in samples: one pixel back and one row back.
                        const size_t left = nc, up = size_t(f.width) * nc;
                        int32_t pred;
                        // The row where an interval starts uses only the left neighbour, and the
                        // first column of later rows uses the one above, because the full
                        // predictors need neighbours on both sides.
                        if (restartFirst)
                            pred = initial;
                        else if (y == restartRow)
                            pred = x ? s[-left] : s[-up];  // first row of the interval: left
                        else if (x == 0)
                            pred = s[-up];
                        else {
                            // a is left, b above and c above-left, all stored values of this scan
                            // before any point-transform shift.
                            const int32_t a = s[-left], b = s[-up], c = s[-up - left];
                            switch (predictor) {
                            case 1:
                                pred = a;
                                break;
                            case 2:
                                pred = b;
                                break;
                            case 3:
                                pred = c;
                                break;
                            case 4:
                                pred = a + b - c;
                                break;
                            case 5:
                                pred = a + ((b - c) >> 1);
                                break;
                            case 6:
                                pred = b + ((a - c) >> 1);
                                break;
                            default:
                                pred = (a + b) >> 1;
                                break;
                            }
                        }
                        // The symbol is the count of extra bits holding the difference; 16 means a
                        // difference of 32768 with no extra bits.
                        const int category = NextSymbol(in, *huff[i]);
                        if (category < 0 || category > 16 || in.Exhausted())
                            return error = "lossless JPEG data is damaged or truncated at row " + std::to_string(y), false;
                        int32_t diff = 0;
                        if (category == 16)
                            diff = 32768;
                        else if (category) {
                            diff = int32_t(in.Bits(category));
                            // Extra bits whose top bit is 0 encode a negative value. For category
                            // 3, bits 010 = 2 give 2 - 7 = -5, while bits 110 give +6.
                            if (diff < (1 << (category - 1))) diff -= (1 << category) - 1;
                        }
                        *s = uint16_t(uint32_t(pred + diff) & mask);
                    }
                    restartFirst = false;
                    ++sinceRestart;
                }
                // Progress is reported once per row; Report returning false cancels the decode.
                if (progress && !progress->Report("Load/Image", y + 1, f.height)) return error = "cancelled", false;
            }
            // The shift is applied only after the whole scan, because prediction works on
            // unshifted values, and only to this scan's components.
            if (pointTransform)
                for (size_t at = 0; at < samples.size(); at += nc)
                    for (uint32_t c : comps) samples[at + c] = uint16_t(samples[at + c] << pointTransform);
            anyScan = true;
            // The bit stream stopped on the marker after the scan data, so segment parsing resumes
            // there instead of at segmentEnd.
            pos = in.Pos();
            continue;
        }
        pos = segmentEnd;
    }
    if (!anyScan) return error = "lossless JPEG has no scan", false;
    out = PixelBuffer{};
    out.width = f.width, out.height = f.height;
    // ReadFrame allows only 1 to 4 components, so channels equals nc.
    out.channels = nc == 1 ? 1 : nc == 2 ? 2 : nc == 3 ? 3 : 4;
    out.depth = f.precision > 8 ? 16 : 8;
    // Values keep their range: a 12-bit image gives samples 0 to 4095 in a 16-bit buffer,
    // unscaled.
    out.significantBits = f.precision > 8 ? 16 : 8;
    out.data.resize(out.ByteSize());
    if (out.depth == 16)
        std::copy(samples.begin(), samples.end(), out.Samples16());
    else
        for (size_t i = 0; i < samples.size(); ++i) out.data[i] = uint8_t(samples[i]);
    return true;
}

}  // namespace quill
