/*
 * Copies the Exif and GPS directories and a few first-directory tags from an EXIF block into a
 * written TIFF file by appending only. ReadDirectory parses source directories into Entry values
 * already turned into the file's byte order, Appender writes new directories at the end of the
 * string, and Attach finally points the header at a rewritten copy of the first directory that
 * keeps every original entry byte for byte. Since no byte before the old end changes, every offset
 * the file already holds stays valid. DropTag instead edits the first directory in place without
 * changing the file's length.
 */
#include "TiffExif.h"
#include "TiffBytes.h"

#include <algorithm>
#include <cstring>

namespace quill {
namespace {

constexpr uint16_t kExifPointer = 0x8769, kGpsPointer = 0x8825, kInteropPointer = 0xA005, kMakerNote = 0x927C;
constexpr uint16_t kLongType = 4;
// What the first directory may take from the block: the camera and who made the picture, never
// anything about the layout of the pixels.
constexpr uint16_t kPrimaryTags[] = {0x010E, 0x010F, 0x0110, 0x0132, 0x013B, 0x8298};
// Upper bound on a source directory's entry count; a larger count makes the directory unreadable.
constexpr size_t kMostEntries = 1000;

// Bytes of one value of each TIFF type, and the width of the numbers it is made of.
size_t TypeSize(uint16_t type) {
    // Indexed by TIFF field type; type 0 and any type past 13 give 0, which makes ReadDirectory
    // skip the entry.
    static constexpr uint8_t kSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    return type < std::size(kSizes) ? kSizes[type] : 0;
}
// Rational types are two 4-byte numbers, so their bytes are swapped per 4-byte half rather than as
// one 8-byte value.
size_t UnitSize(uint16_t type) { return type == 5 || type == 10 ? 4 : TypeSize(type); }

struct Entry {
    uint16_t tag = 0, type = 0;
    uint32_t count = 0;
    std::vector<uint8_t> value;  // in the output's byte order; for `raw` entries the 4 value bytes as written
    bool raw = false;            // an entry of the written file, kept as it is
};

// The entries of the directory at `ifd`, values turned into the byte order `little`. False when
// the directory does not lie inside the block.
bool ReadDirectory(const TiffBytes& v, uint32_t ifd, bool little, std::vector<Entry>& out) {
    if (!v.Has(ifd, 2)) return false;
    const size_t count = v.Get(ifd, 2);
    if (count == 0 || count > kMostEntries || !v.Has(ifd + 2, count * 12 + 4)) return false;
    for (size_t i = 0; i < count; ++i) {
        const size_t at = ifd + 2 + i * 12;
        Entry e{uint16_t(v.Get(at, 2)), uint16_t(v.Get(at + 2, 2)), v.Get(at + 4, 4), {}, false};
        const uint64_t length = uint64_t(TypeSize(e.type)) * e.count;
        // Values of at most 4 bytes sit in the entry's own value field; longer ones lie at the
        // offset that field holds.
        const uint64_t from = length <= 4 ? at + 8 : v.Get(at + 8, 4);
        if (length == 0 || !v.Has(from, length)) continue;  // an unknown type or a value outside the block
        const size_t unit = UnitSize(e.type);
        e.value.resize(size_t(length));
        // When byte orders differ each unit is reversed: a big-endian SHORT stored as 01 02
        // becomes 02 01.
        for (size_t u = 0; u < length; u += unit)
            for (size_t b = 0; b < unit; ++b) e.value[u + (little == v.little ? b : unit - 1 - b)] = v.data[size_t(from) + u + b];
        out.push_back(std::move(e));
    }
    return true;
}

uint32_t PointerIn(const std::vector<Entry>& entries, uint16_t tag, bool little) {
    for (const Entry& e : entries) {
        // Only a single LONG or type-13 value counts; a returned 0 means no usable pointer, and
        // Attach then reads no directory.
        if (e.tag != tag || (e.type != kLongType && e.type != 13) || e.count != 1) continue;
        const TiffBytes value{e.value.data(), 4, little};
        return value.Get(0, 4);
    }
    return 0;
}

class Appender {
public:
    Appender(std::string& file, bool little)
        : file_(file)
        , little_(little) { }
    void Align() {
        if (file_.size() & 1) file_.push_back('\0');
    }
    void Put(uint32_t v, size_t bytes) {
        for (size_t i = 0; i < bytes; ++i) file_.push_back(char(v >> (8 * (little_ ? i : bytes - 1 - i)) & 0xFF));
    }
    // Writes a directory (entries sorted by tag) with its values after it; returns its offset.
    uint32_t Directory(std::vector<Entry> entries, uint32_t next) {
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
        Align();
        const size_t at = file_.size();
        // Values follow the directory directly: 2 bytes of count, 12 per entry, 4 for the next
        // offset. Align ran first and each value is padded to an even length, so every value
        // starts on an even offset.
        size_t data = at + 2 + entries.size() * 12 + 4;
        std::string values;
        Put(uint32_t(entries.size()), 2);
        for (const Entry& e : entries) {
            Put(e.tag, 2);
            Put(e.type, 2);
            Put(e.count, 4);
            // Raw entries keep their original 4 bytes, including any offset into the old file,
            // which still holds because only bytes after it are added; short converted values are
            // zero-padded to 4.
            if (e.raw || e.value.size() <= 4) {
                std::string inline4(4, '\0');
                std::copy(e.value.begin(), e.value.end(), inline4.begin());
                file_ += inline4;
                continue;
            }
            Put(uint32_t(data + values.size()), 4);
            values.append(e.value.begin(), e.value.end());
            if (values.size() & 1) values.push_back('\0');
        }
        Put(next, 4);
        file_ += values;
        return uint32_t(at);
    }

private:
    std::string& file_;
    bool little_;
};

Entry Pointer(uint16_t tag, uint32_t offset, bool little) {
    Entry e{tag, kLongType, 1, std::vector<uint8_t>(4), false};
    for (size_t i = 0; i < 4; ++i) e.value[little ? i : 3 - i] = uint8_t(offset >> (8 * i));
    return e;
}

}  // namespace

bool TiffExif::Attach(std::string& tiff, const std::vector<uint8_t>& exif) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(tiff.data());
    // Only classic TIFF headers in either byte order are accepted, and the EXIF block must itself
    // start with a TIFF byte-order mark.
    if (tiff.size() < 8 || !(std::memcmp(bytes, "II*\0", 4) == 0 || std::memcmp(bytes, "MM\0*", 4) == 0)) return false;
    if (exif.size() < 8 || !((exif[0] == 'I' && exif[1] == 'I') || (exif[0] == 'M' && exif[1] == 'M'))) return false;
    const bool little = bytes[0] == 'I';
    const TiffBytes file{bytes, tiff.size(), little}, block{exif.data(), exif.size(), exif[0] == 'I'};

    // The written first directory, entry by entry as it is.
    const uint32_t first = file.Get(4, 4);
    if (!file.Has(first, 2)) return false;
    const size_t count = file.Get(first, 2);
    if (!file.Has(first + 2, count * 12 + 4)) return false;
    std::vector<Entry> primary;
    for (size_t i = 0; i < count; ++i) {
        const size_t at = first + 2 + i * 12;
        primary.push_back(Entry{uint16_t(file.Get(at, 2)), uint16_t(file.Get(at + 2, 2)), file.Get(at + 4, 4),
                                std::vector<uint8_t>(bytes + at + 8, bytes + at + 12), true});
    }
    auto has = [&](uint16_t tag) {
        return std::any_of(primary.begin(), primary.end(), [&](const Entry& e) { return e.tag == tag; });
    };
    // A file that already points at an Exif or GPS directory is left alone rather than given a
    // second one.
    if (has(kExifPointer) || has(kGpsPointer)) return false;

    std::vector<Entry> source, exifDir, gpsDir;
    if (!ReadDirectory(block, block.Get(4, 4), little, source)) return false;
    const uint32_t exifAt = PointerIn(source, kExifPointer, little), gpsAt = PointerIn(source, kGpsPointer, little);
    if (exifAt) ReadDirectory(block, exifAt, little, exifDir);
    if (gpsAt) ReadDirectory(block, gpsAt, little, gpsDir);
    // Sub-directories of the Exif directory and maker notes hold offsets we would not move.
    std::erase_if(exifDir, [](const Entry& e) { return e.tag == kInteropPointer || e.tag == kMakerNote; });
    std::vector<Entry> added;
    // Only the listed tags are copied, and never one the written file already has.
    for (const Entry& e : source)
        if (std::find(std::begin(kPrimaryTags), std::end(kPrimaryTags), e.tag) != std::end(kPrimaryTags) && !has(e.tag))
            added.push_back(e);
    if (exifDir.empty() && gpsDir.empty() && added.empty()) return false;

    const uint32_t next = file.Get(first + 2 + count * 12, 4);
    const size_t originalSize = tiff.size();
    Appender out(tiff, little);
    // Sub-directories are written first so their offsets exist when the pointer entries are made;
    // the rewritten first directory comes last and keeps the old next offset, so any later images
    // still chain from it.
    if (!exifDir.empty()) added.push_back(Pointer(kExifPointer, out.Directory(exifDir, 0), little));
    if (!gpsDir.empty()) added.push_back(Pointer(kGpsPointer, out.Directory(gpsDir, 0), little));
    primary.insert(primary.end(), added.begin(), added.end());
    const uint32_t rewritten = out.Directory(primary, next);
    if (tiff.size() >= (uint64_t(1) << 32)) return tiff.resize(originalSize), false;  // offsets are 32 bits
    // Only here does the header's first-directory offset at byte 4 switch to the rewritten copy;
    // every earlier return leaves the header naming the original directory.
    for (size_t i = 0; i < 4; ++i) tiff[4 + (little ? i : 3 - i)] = char(rewritten >> (8 * i) & 0xFF);
    return true;
}

bool TiffExif::DropTag(std::string& tiff, uint16_t tag) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(tiff.data());
    if (tiff.size() < 8 || !(std::memcmp(bytes, "II*\0", 4) == 0 || std::memcmp(bytes, "MM\0*", 4) == 0)) return false;
    const bool little = bytes[0] == 'I';
    const TiffBytes file{bytes, tiff.size(), little};
    const uint32_t first = file.Get(4, 4);
    if (!file.Has(first, 2)) return false;
    const size_t count = file.Get(first, 2);
    // A directory must keep at least one entry, so one holding a single entry is refused.
    if (count < 2 || !file.Has(first + 2, count * 12 + 4)) return false;
    for (size_t i = 0; i < count; ++i) {
        if (file.Get(first + 2 + i * 12, 2) != tag) continue;
        const size_t entry = first + 2 + i * 12, end = first + 2 + count * 12 + 4;
        // Erasing the 12-byte entry moves the rest of the directory, next offset included, up by
        // 12; inserting 12 zero bytes just after its new end restores the file's length, so
        // offsets past the directory stay valid.
        tiff.erase(entry, 12);
        tiff.insert(end - 12, 12, '\0');
        const uint16_t left = uint16_t(count - 1);
        tiff[first] = char(little ? left & 0xFF : left >> 8);
        tiff[first + 1] = char(little ? left >> 8 : left & 0xFF);
        return true;
    }
    return false;
}

}  // namespace quill
