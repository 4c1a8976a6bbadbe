#pragma once
// Writes a small EXIF block (TIFF header, IFD0 and an Exif sub-IFD) from known values, and edits
// the orientation of an existing block. Used where a decoder has the camera's metadata but no
// EXIF block it could pass on as is, or has already applied the orientation to the pixels.
#include <cstdint>
#include <string>
#include <vector>

namespace quill {

class ExifBlock {
public:
    // Tags of IFD0 (primary) or of the Exif sub-IFD (exif = true).
    void AddAscii(uint16_t tag, const std::string& text, bool exif = false);
    void AddShort(uint16_t tag, uint16_t value, bool exif = false);
    void AddRational(uint16_t tag, uint32_t numerator, uint32_t denominator, bool exif = false);

    // The block, little-endian, starting with "II*\0"; empty when nothing was added.
    std::vector<uint8_t> Serialize() const;

    // Sets tag 0x0112 (Orientation) of IFD0 to 1 when present, for pixels already turned upright.
    // Leaves a malformed block untouched.
    static void ResetOrientation(std::vector<uint8_t>& exif);

private:
    struct Entry {
        uint16_t tag;
        uint16_t type;
        uint32_t count;
        std::vector<uint8_t> value;
    };
    void Add(Entry entry, bool exif);
    static void WriteIfd(std::vector<uint8_t>& out, std::vector<Entry> entries, uint32_t pointerTag, uint32_t pointerValue);

    std::vector<Entry> primary_;
    std::vector<Entry> exif_;
};

}  // namespace quill
