/*
 * Builds a little-endian TIFF/EXIF block from entries queued by the Add methods, and patches the
 * orientation of an existing block. Serialize writes the header, then IFD0 with a sub-IFD pointer
 * when Exif tags exist, then the sub-IFD, and finally fixes that pointer once its offset is known.
 * Offsets count from the first header byte, which is byte 0 of the output vector.
 */
#include "ExifBlock.h"

#include <algorithm>

namespace quill {
namespace {

constexpr uint16_t kAscii = 2, kShort = 3, kLong = 4, kRational = 5;
constexpr uint16_t kExifIfdPointer = 0x8769;
constexpr uint16_t kOrientation = 0x0112;

// Little-endian writers: Put16(v, 0x1234) appends 34 12; Set32 overwrites four bytes that already
// exist at `at`.
void Put16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}
void Set32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = uint8_t(x >> (8 * i));
}

}  // namespace

void ExifBlock::Add(Entry entry, bool exif) { (exif ? exif_ : primary_).push_back(std::move(entry)); }

void ExifBlock::AddAscii(uint16_t tag, const std::string& text, bool exif) {
    // An empty string adds no tag at all. Otherwise count includes the NUL, so "ab" gives count 3.
    if (text.empty()) return;
    Entry e{tag, kAscii, uint32_t(text.size() + 1), std::vector<uint8_t>(text.begin(), text.end())};
    e.value.push_back(0);
    Add(std::move(e), exif);
}

void ExifBlock::AddShort(uint16_t tag, uint16_t value, bool exif) {
    Entry e{tag, kShort, 1, {}};
    Put16(e.value, value);
    Add(std::move(e), exif);
}

void ExifBlock::AddRational(uint16_t tag, uint32_t numerator, uint32_t denominator, bool exif) {
    Entry e{tag, kRational, 1, {}};
    Put32(e.value, numerator);
    Put32(e.value, denominator);
    Add(std::move(e), exif);
}

// Appends one IFD at the end of `out`: entries sorted by tag, values over 4 bytes after it.
// A non-zero pointerTag adds a LONG entry (the Exif sub-IFD pointer), patched in by the caller.
void ExifBlock::WriteIfd(std::vector<uint8_t>& out, std::vector<Entry> entries, uint32_t pointerTag, uint32_t pointerValue) {
    if (pointerTag != 0) {
        Entry e{uint16_t(pointerTag), kLong, 1, {}};
        Put32(e.value, pointerValue);
        entries.push_back(std::move(e));
    }
    // Tags go in ascending order. stable_sort keeps duplicate tags in insertion order and also
    // places the pointer entry by its tag.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    const size_t ifdStart = out.size();
    // Out-of-line data starts after the 2-byte count, 12 bytes per entry and the 4-byte next-IFD
    // offset. Two entries at byte 8 put it at 8+2+24+4 = 38.
    size_t dataOffset = ifdStart + 2 + entries.size() * 12 + 4;
    Put16(out, uint16_t(entries.size()));
    std::vector<uint8_t> data;
    for (const Entry& e : entries) {
        Put16(out, e.tag);
        Put16(out, e.type);
        Put32(out, e.count);
        // Values up to four bytes sit in the offset field itself, zero-padded. Longer ones, such
        // as an 8-byte RATIONAL, get an offset into the data area.
        if (e.value.size() <= 4) {
            std::vector<uint8_t> inlineValue = e.value;
            inlineValue.resize(4, 0);
            out.insert(out.end(), inlineValue.begin(), inlineValue.end());
        } else {
            Put32(out, uint32_t(dataOffset + data.size()));
            data.insert(data.end(), e.value.begin(), e.value.end());
            if (data.size() % 2) data.push_back(0);  // values start on word boundaries
        }
    }
    Put32(out, 0);  // no next IFD
    out.insert(out.end(), data.begin(), data.end());
}

std::vector<uint8_t> ExifBlock::Serialize() const {
    if (primary_.empty() && exif_.empty()) return {};
    std::vector<uint8_t> out = {'I', 'I', 42, 0};
    Put32(out, 8);
    // The pointer is written as 0 because the sub-IFD's position is known only after IFD0 and its
    // data are out.
    WriteIfd(out, primary_, exif_.empty() ? 0 : kExifIfdPointer, 0);
    if (!exif_.empty()) {
        const uint32_t exifIfdAt = uint32_t(out.size());
        WriteIfd(out, exif_, 0, 0);
        // Patch the pointer entry of IFD0 now that the sub-IFD's position is known.
        const uint16_t n = uint16_t(out[8] | out[9] << 8);
        for (size_t i = 0; i < n; ++i) {
            const size_t at = 10 + i * 12;
            if (uint16_t(out[at] | out[at + 1] << 8) == kExifIfdPointer) Set32(out, at + 8, exifIfdAt);
        }
    }
    return out;
}

void ExifBlock::ResetOrientation(std::vector<uint8_t>& exif) {
    if (exif.size() < 8) return;
    const bool little = exif[0] == 'I' && exif[1] == 'I';
    if (!little && !(exif[0] == 'M' && exif[1] == 'M')) return;
    auto rd16 = [&](size_t at) {
        return little ? uint16_t(exif[at] | exif[at + 1] << 8) : uint16_t(exif[at] << 8 | exif[at + 1]);
    };
    auto rd32 = [&](size_t at) {
        return little ? uint32_t(rd16(at)) | uint32_t(rd16(at + 2)) << 16 : uint32_t(rd16(at)) << 16 | rd16(at + 2);
    };
    const uint64_t ifd = rd32(4);
    // Offsets are range-checked in 64 bits before each read, so a bad IFD offset or entry count
    // ends the scan.
    if (ifd + 2 > exif.size()) return;
    const uint16_t n = rd16(size_t(ifd));
    for (uint64_t i = 0; i < n; ++i) {
        const uint64_t at = ifd + 2 + i * 12;
        if (at + 12 > exif.size()) return;
        // Only a SHORT Orientation entry is changed. The value 1 is written in the block's own
        // byte order, and the first match ends the scan.
        if (rd16(size_t(at)) == kOrientation && rd16(size_t(at + 2)) == kShort) {
            exif[size_t(at + 8)] = little ? 1 : 0;
            exif[size_t(at + 9)] = little ? 0 : 1;
            return;
        }
    }
}

}  // namespace quill
