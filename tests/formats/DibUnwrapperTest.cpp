/*
 * Builds DIBs in memory and checks how DibUnwrapper handles them. MakeDib writes only the header
 * fields a case needs and zero-fills the rest. One table checks where PixelOffset puts the pixels
 * after header, masks and palette, and another checks the error text for each kind of bad header.
 * The last two tests check the 14-byte BMP file header that Unwrap puts in front, then decode real
 * corpus DIBs with ImageMagick. Those are compared with the manifest size and, where present, an
 * expected PNG.
 */
#include "DibUnwrapper.h"

#include <gtest/gtest.h>

#include "FormatTestSupport.h"

namespace quill {
namespace {
using namespace quill::test;

// A DIB made of an info header of `headerSize` bytes (fields at their BITMAPINFOHEADER places),
// followed by `extra` zero bytes (masks, colour table and pixels).
std::string MakeDib(uint32_t headerSize, int32_t w, int32_t h, uint16_t bits, uint32_t compression, uint32_t clrUsed,
                    uint32_t sizeImage, size_t extra) {
    // Every byte not written below stays zero, so unused fields such as resolution and
    // important-colour count read as 0.
    std::string d(headerSize + extra, '\0');
    // Writes the low `n` bytes of `v` at `at`, least significant first, which is the byte order of
    // BMP headers.
    auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) d[at + i] = char(v >> (8 * i));
    };
    put(0, headerSize, 4);
    // The 12-byte core header has 16-bit width and height at 4 and 6 and no compression, size or
    // colour-count fields, so those arguments are ignored here.
    if (headerSize == 12) {
        put(4, uint32_t(w), 2), put(6, uint32_t(h), 2), put(8, 1, 2), put(10, bits, 2);
        return d;
    }
    // Planes is always 1. Width and height are 32-bit here, so a negative `w` is stored as its
    // two's complement.
    put(4, uint32_t(w), 4), put(8, uint32_t(h), 4), put(12, 1, 2), put(14, bits, 2);
    put(16, compression, 4), put(20, sizeImage, 4), put(32, clrUsed, 4);
    return d;
}

struct OffsetCase {
    const char* name;
    std::string dib;
    uint64_t offset;
};

TEST(DibUnwrapper, PixelOffsetFollowsHeaderMasksAndPalette) {
    // Expected offsets are header size plus colour table or masks. A core header has 256
    // three-byte entries (768), clrUsed 16 gives 16×4=64, a full 8-bit palette is 256×4=1024,
    // BI_BITFIELDS adds three 4-byte masks and BI_ALPHABITFIELDS four. The two V5 cases differ
    // only in the 12 extra bytes after the header, so the offset depends on the data that follows.
    // The last case shows that surplus bytes alone do not move it when there are no bitfields. The
    // final 16 bytes are the pixels, e.g. 4 rows of 4 bytes at 4×4×8 bpp.
    const OffsetCase cases[] = {
        {"core header, 8 bpp: 256 three-byte entries", MakeDib(12, 4, 4, 8, 0, 0, 0, 768 + 16), 12 + 768},
        {"info header, clrUsed 16 at 8 bpp", MakeDib(40, 4, 4, 8, 0, 16, 0, 64 + 16), 40 + 64},
        {"info header, 8 bpp, full palette", MakeDib(40, 4, 4, 8, 0, 0, 0, 1024 + 16), 40 + 1024},
        {"info header, BI_BITFIELDS: 12 mask bytes", MakeDib(40, 2, 2, 32, 3, 0, 16, 12 + 16), 40 + 12},
        {"info header, BI_ALPHABITFIELDS: 16 mask bytes", MakeDib(40, 2, 2, 32, 6, 0, 16, 16 + 16), 40 + 16},
        {"V5 header, masks inside", MakeDib(124, 2, 2, 32, 3, 0, 16, 16), 124},
        {"V5 header with masks appended after it", MakeDib(124, 2, 2, 32, 3, 0, 16, 12 + 16), 124 + 12},
        {"24 bpp with trailing bytes keeps the formula", MakeDib(40, 2, 2, 24, 0, 0, 16, 16 + 40), 40},
    };
    for (const auto& c : cases) {
        uint64_t offset = 0;
        std::string error;
        EXPECT_TRUE(DibUnwrapper::PixelOffset(reinterpret_cast<const uint8_t*>(c.dib.data()), c.dib.size(), offset, error))
            << c.name << ": " << error;
        EXPECT_EQ(offset, c.offset) << c.name;
    }
}

// Each case must be refused, and the error must contain the given fragment. For "huge size" that
// is 2^30×2^30 pixels. For "pixels truncated", 64 rows of 192 bytes (12288) are needed but only
// 100 follow the header. For "palette beyond the file", an 8-bit table needs 1024 bytes and only
// 10 are there.
TEST(DibUnwrapper, RejectsInvalidHeadersWithClearErrors) {
    const struct {
        const char* name;
        std::string dib;
        const char* expected;
    } cases[] = {
        {"empty", "", "too short"},
        {"unknown header size", MakeDib(100, 2, 2, 24, 0, 0, 0, 16), "not a known BMP header size"},
        {"header beyond the file", MakeDib(124, 2, 2, 24, 0, 0, 0, 0).substr(0, 60), "exceeds the file"},
        {"zero height", MakeDib(40, 2, 0, 24, 0, 0, 0, 16), "invalid"},
        {"negative width", MakeDib(40, -2, 2, 24, 0, 0, 0, 16), "invalid"},
        {"odd bit count", MakeDib(40, 2, 2, 7, 0, 0, 0, 16), "bit count 7"},
        {"huge size", MakeDib(40, 1 << 30, 1 << 30, 1, 0, 0, 0, 16), "pixel limit"},
        {"palette beyond the file", MakeDib(40, 2, 2, 8, 0, 0, 0, 10), "beyond the file"},
        {"pixels truncated", MakeDib(40, 64, 64, 24, 0, 0, 0, 100), "truncated"},
        {"absurd colour count", MakeDib(40, 2, 2, 8, 0, 0x7fffffff, 0, 16), "implausible"},
    };
    DibUnwrapper unwrapper;
    for (const auto& c : cases) {
        std::string out, hint, error;
        EXPECT_FALSE(unwrapper.Unwrap(reinterpret_cast<const uint8_t*>(c.dib.data()), c.dib.size(), out, hint, error)) << c.name;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.name << ": " << error;
    }
}

TEST(DibUnwrapper, SuppliesFileHeader) {
    // 2×2 at 24 bpp pads each 6-byte row to 8, so the 16 extra bytes are exactly the pixels and no
    // palette is expected.
    const std::string dib = MakeDib(40, 2, 2, 24, 0, 0, 16, 16);
    std::string out, hint, error;
    ASSERT_TRUE(DibUnwrapper().Unwrap(reinterpret_cast<const uint8_t*>(dib.data()), dib.size(), out, hint, error)) << error;
    EXPECT_EQ(hint, "bmp");
    ASSERT_EQ(out.size(), dib.size() + 14);
    EXPECT_EQ(out.substr(0, 2), "BM");
    // Only the low byte of the file-size field is checked; 40+16+14 = 70 fits in it.
    EXPECT_EQ(uint8_t(out[2]), dib.size() + 14);
    // The pixel-data offset is the 14-byte file header plus the 40-byte info header, i.e. 54.
    EXPECT_EQ(uint8_t(out[10]), 14 + 40);
    EXPECT_EQ(out.substr(14), dib);
}

TEST(DibUnwrapper, CorpusFilesDecodeAsBmpMatchingExpectedRenderings) {
    NORVALE_SKIP_WITHOUT_CORPUS();
    int compared = 0;
    // Any file that fails to unwrap stops the test. Size and rendering checks apply only where the
    // manifest has a size or an expected PNG exists.
    for (const auto& path : CorpusFiles("dib")) {
        const std::string dib = ReadFile(path);
        std::string bmp, hint, error;
        ASSERT_TRUE(DibUnwrapper().Unwrap(reinterpret_cast<const uint8_t*>(dib.data()), dib.size(), bmp, hint, error))
            << path << ": " << error;
        const Rgba decoded = ReadWithMagick(bmp, "BMP");
        ASSERT_GT(decoded.width, 0u) << path;
        const Size size = ManifestSize("dib", path.filename().string());
        if (size.width) {
            EXPECT_EQ(decoded.width, size.width) << path;
            EXPECT_EQ(decoded.height, size.height) << path;
        }
        const auto expected = path.parent_path() / "expected" / (path.stem().string() + ".png");
        if (!std::filesystem::exists(expected)) continue;
        EXPECT_EQ(MeanDifference(decoded, ReadWithMagick(ReadFile(expected))), 0.0) << path;
        ++compared;
    }
    // Fails if no file was compared, so a corpus without expected renderings does not pass
    // silently.
    ExpectRanOver(compared, CorpusDir() / "dib", "compared with expected/*.png");
}

}  // namespace
}  // namespace quill
