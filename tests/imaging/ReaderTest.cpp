// ImageMagick reading tweaks, checked on the shared sample files: every sample ImageMagick can
// decode here is read at its listed size, and the formats that need help get it.
#include <gtest/gtest.h>

#include <malloc.h>

#include <fstream>
#include <iostream>
#include <sstream>

#include "CorpusManifest.h"
#include "FileBytes.h"
#include "ImageLoader.h"
#include "ImgConvert.h"
#include "MagickSession.h"
#include "ProgressRelay.h"
#include "SampleFolders.h"
#include "TestImages.h"

namespace fs = std::filesystem;
using namespace quill;

namespace {

// Tests in the Corpus fixture skip when this folder is absent.
const fs::path kCorpus = norvale::test::CorpusDir();

// Frees the whole image list, every frame, when the holder leaves scope. On failure the image
// stays null and the error is kept for the message.
struct Loaded {
    Image* image = nullptr;
    std::string error;
    ~Loaded() {
        if (image) DestroyImageList(image);
    }
};

// Reads the file bytes first. If that fails, the error is set and the loader is never called. The
// extension is passed so the loader can pick a codec by name as well as by content.
void Load(const fs::path& path, Loaded& out) {
    MagickSession::EnsureStarted();
    ProgressRelay relay;
    ImageLoader loader(relay, CodecRegistry::Builtin());
    std::string bytes;
    if (!FileBytes::Read(path, bytes, out.error)) return;
    out.image = loader.Load(path, bytes, FileBytes::Extension(path), out.error);
}

class Corpus : public ::testing::Test {
protected:
    // Skips the test without the folder, but a folder without its manifest is a failure, not a
    // skip.
    void SetUp() override {
        NORVALE_SKIP_WITHOUT_FOLDER(kCorpus);
        ASSERT_TRUE(fs::is_regular_file(kCorpus / "MANIFEST.tsv")) << "no MANIFEST.tsv in " << kCorpus;
    }
};

}  // namespace

// Failures are collected rather than asserted one by one, so a single run reports every sample
// that misreads.
TEST_F(Corpus, EverySampleImageMagickDecodesIsReadAtItsListedSize) {
    std::ostringstream failures;
    int checked = 0;
    for (const auto& [name, listed] : test::ReadManifests(kCorpus)) {
        // Skips entries not marked as decoded by ImageMagick, and entries with no listed width.
        if (!listed.byImageMagick || !listed.width) continue;
        fs::path path = kCorpus / name;
        ImgConvert c;
        bool ok = c.ReadImage(path.c_str());
        // Counted before the result is known, so failed reads count as checked too.
        ++checked;
        // ICO files hold several entries and the reader takes the largest, so only a width at
        // least the listed one is required and the height is not compared. Every other format must
        // match both sizes exactly.
        if (!ok)
            failures << name << ": " << c.GetLastErrorText() << "\n";
        else if (fs::path(name).extension() == ".ico" ? c.GetImageInfo()->width < listed.width      // the largest entry,
                                                      : c.GetImageInfo()->width != listed.width ||  // not the first
                         c.GetImageInfo()->height != listed.height)
            failures << name << ": " << c.GetImageInfo()->width << "x" << c.GetImageInfo()->height << ", listed " << listed.width
                     << "x" << listed.height << "\n";
    }
    std::cout << checked << " samples read\n";
    norvale::test::ExpectRanOver(checked, kCorpus, "samples the manifest lists as decoded by ImageMagick");
    EXPECT_EQ(failures.str(), "");
}

// Each case has its own scope, so its image is freed before the next load.
TEST_F(Corpus, FormatsThatNeedHelpAreReadRight) {
    {
        Loaded fax;
        Load(kCorpus / "fax/g3test.fax", fax);
        ASSERT_TRUE(fax.image) << fax.error;
        EXPECT_EQ(fax.image->columns, 1728u) << "raw G3 pages are 1728 wide";
    }
    for (const char* pcd : {"pcd/hopper.pcd", "pcds/hopper.pcds"}) {
        Loaded photo;
        Load(kCorpus / pcd, photo);
        ASSERT_TRUE(photo.image) << photo.error;
        EXPECT_EQ(photo.image->colorspace, sRGBColorspace) << pcd << " left in YCC";
    }
    {
        Loaded tga;
        Load(kCorpus / "tga/CTC32.tga", tga);
        ASSERT_TRUE(tga.image) << tga.error;
        EXPECT_FALSE(tga.image->matte) << "all-zero alpha means no alpha";
    }
    // Font files only need to yield some preview image; its size is not checked.
    for (const char* font : {"pfa/TestT1-Regular.pfa", "pfa/simple.pfa", "pfb/cmr10.pfb"}) {
        Loaded preview;
        Load(kCorpus / font, preview);
        EXPECT_TRUE(preview.image) << font << ": " << preview.error;
    }
    {
        Loaded jfif;
        Load(kCorpus / "jfif/input.jfif", jfif);
        ASSERT_TRUE(jfif.image) << jfif.error;
        // A .jfif file must be decoded as plain JPEG.
        EXPECT_STREQ(jfif.image->magick, "JPEG");
    }
}

TEST_F(Corpus, PostReadStepTurnsTheImageUprightAndResetsTheTag) {
    fs::path source = kCorpus / "jpg/rotation_6.jpg";
    fs::path out = test::FreshDir("upright") / "upright.jpg";
    ImgConvert c;
    ASSERT_TRUE(c.ReadImage(source.c_str())) << c.GetLastErrorText();
    // The size is taken before the post-read step so the swap can be checked. Orientation 6 needs
    // a quarter turn, so width and height trade places.
    const uint32_t w = c.GetImageInfo()->width, h = c.GetImageInfo()->height;
    ASSERT_TRUE(c.PostReadStep());
    EXPECT_EQ(c.GetImageInfo()->width, h);
    EXPECT_EQ(c.GetImageInfo()->height, w);
    ASSERT_TRUE(c.SetFormat("JPG") && c.WriteImage(out.c_str())) << c.GetLastErrorText();

    Loaded back;
    // The result is read back through the loader, which checks the written file rather than the
    // in-memory image.
    Load(out, back);
    ASSERT_TRUE(back.image) << back.error;
    EXPECT_EQ(back.image->columns, h);
    EXPECT_EQ(back.image->orientation, TopLeftOrientation) << "EXIF tag still asks viewers to rotate";
    EXPECT_NE(GetImageProfile(back.image, "exif"), nullptr) << "EXIF kept";
}

// A palette image without alpha written with an alpha channel is opaque, whatever the memory its
// pixels got held before (filled with a pattern here instead of the zeros fresh memory has).
TEST(Reader, PaletteImagesWithoutAlphaComeOutOpaque) {
    const fs::path dir = test::FreshDir("palette");
    // A 4-bit BMP of 16 x 16 pixels in four colours.
    auto le = [](std::string& out, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(char(value >> (8 * i)));
    };
    std::string bmp = "BM";
    // File size is 246: a 14-byte header, a 40-byte info header, a 64-byte table of 16 colours and
    // 128 pixel bytes. Pixels start at offset 118.
    le(bmp, 14 + 40 + 64 + 128, 4), le(bmp, 0, 4), le(bmp, 14 + 40 + 64, 4);
    le(bmp, 40, 4), le(bmp, 16, 4), le(bmp, 16, 4), le(bmp, 1, 2), le(bmp, 4, 2);
    for (int i = 0; i < 6; ++i) le(bmp, 0, 4);  // no compression, a full table of 16 colours
    // Only four entries are set. The rest are zero, and the pixels below never use them.
    const uint32_t palette[16] = {0x000000, 0x0080FF, 0x00C50B, 0x80407F};
    for (uint32_t colour : palette) le(bmp, colour, 4);
    // Both nibbles stay in 0..3, so only the four set colours appear: byte 37 is 0x11.
    for (int i = 0; i < 128; ++i) bmp.push_back(char(((i % 4) << 4) | (i / 32)));
    std::ofstream(dir / "palette.bmp", std::ios::binary) << bmp;

    // Makes glibc fill new allocations with a nonzero pattern, so any alpha left unwritten shows
    // up as non-opaque.
    mallopt(M_PERTURB, 0x41);
    ImgConvert c;
    const bool ok =
        c.ReadImage((dir / "palette.bmp").c_str()) && c.SetFormat("PNG32") && c.WriteImage((dir / "palette.png").c_str());
    // Reset so the read-back below runs on normal memory.
    mallopt(M_PERTURB, 0);
    ASSERT_TRUE(ok) << c.GetLastErrorText();
    Loaded png;
    Load(dir / "palette.png", png);
    ASSERT_TRUE(png.image) << png.error;
    // PNG32 always carries an alpha channel, so opacity has to be checked on its values.
    EXPECT_TRUE(png.image->matte);
    ExceptionInfo* exception = AcquireExceptionInfo();
    EXPECT_TRUE(IsOpaqueImage(png.image, exception));
    DestroyExceptionInfo(exception);
}
