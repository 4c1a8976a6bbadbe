#include "ExifBlock.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

// The value of a SHORT tag in IFD0 of a little- or big-endian block; -1 when absent.
int Ifd0Short(const std::vector<uint8_t>& b, uint16_t tag) {
    const bool le = b[0] == 'I';
    auto u16 = [&](size_t at) { return le ? b[at] | b[at + 1] << 8 : b[at] << 8 | b[at + 1]; };
    auto u32 = [&](size_t at) { return le ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2); };
    const size_t ifd = size_t(u32(4));
    for (int i = 0; i < u16(ifd); ++i)
        if (u16(ifd + 2 + i * 12) == tag) return u16(ifd + 2 + i * 12 + 8);
    return -1;
}

TEST(ExifBlock, WritesReadableIfdsAndResetsOrientation) {
    ExifBlock exif;
    exif.AddAscii(0x010F, "Canon");
    exif.AddShort(0x0112, 6);
    exif.AddShort(0x8827, 400, true);
    std::vector<uint8_t> block = exif.Serialize();
    ASSERT_GE(block.size(), 8u);
    EXPECT_EQ(std::string(block.begin(), block.begin() + 4), std::string("II*\0", 4));
    EXPECT_EQ(Ifd0Short(block, 0x0112), 6);
    EXPECT_NE(Ifd0Short(block, 0x8769), -1) << "Exif sub-IFD pointer";
    ExifBlock::ResetOrientation(block);
    EXPECT_EQ(Ifd0Short(block, 0x0112), 1);

    // Big-endian block as cameras write it: one IFD0 entry, Orientation = 8.
    std::vector<uint8_t> be = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0};
    ExifBlock::ResetOrientation(be);
    EXPECT_EQ(Ifd0Short(be, 0x0112), 1);

    // Damaged blocks are left alone, without reading past their end.
    std::vector<uint8_t> cut(be.begin(), be.begin() + 14);
    const auto before = cut;
    ExifBlock::ResetOrientation(cut);
    EXPECT_EQ(cut, before);
    EXPECT_TRUE(ExifBlock().Serialize().empty());
}

}  // namespace
}  // namespace quill
