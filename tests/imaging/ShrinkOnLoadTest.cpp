// JPEG files are decoded at a reduced scale when a resize follows: the result must have the
// requested size, be upright, and match a full-size decode resized by ImageMagick.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "ImgConvert.h"
#include "MagickFixtures.h"
#include "MagickSession.h"
#include "TestImages.h"

namespace fs = std::filesystem;
using namespace quill;
using namespace quill::test;

namespace {

// Encodes the image as a JPEG at quality 92 through an in-memory blob. For orientation 1 the bytes
// come back as encoded, with no EXIF block. For any other orientation, the EXIF segment from
// ExifApp1 is spliced in after the first two bytes, which are the JPEG start-of-image marker.
// Setting quality writes into the caller's image, so every call leaves the shared photo at 92.
std::string EncodeJpeg(Image* image, uint16_t orientation) {
    ImageInfo* info = AcquireImageInfo();
    CopyMagickString(info->magick, "JPEG", MaxTextExtent);
    image->quality = 92;
    ExceptionInfo* exception = AcquireExceptionInfo();
    size_t length = 0;
    void* blob = ImageToBlob(info, image, &length, exception);
    std::string bytes(static_cast<const char*>(blob), length);
    RelinquishMagickMemory(blob);
    DestroyExceptionInfo(exception);
    DestroyImageInfo(info);
    return orientation == 1 ? bytes : bytes.substr(0, 2) + ExifApp1(orientation) + bytes.substr(2);
}

// Full-size decode, turned upright and resized with the filter the converter uses.
Image* Reference(const std::string& jpeg, size_t width, size_t height) {
    // Decodes the whole JPEG with no size hint, so the reference comes from a full-scale decode.
    // It is then turned upright by the orientation the decoder found and resized with Lanczos at
    // blur 1.0. The caller owns and destroys the returned image; the intermediate images are freed
    // here.
    ImageInfo* info = AcquireImageInfo();
    ExceptionInfo* exception = AcquireExceptionInfo();
    Image* full = BlobToImage(info, jpeg.data(), jpeg.size(), exception);
    Image* upright = AutoOrientImage(full, full->orientation, exception);
    Image* resized = ResizeImage(upright, width, height, LanczosFilter, 1.0, exception);
    DestroyImage(full);
    DestroyImage(upright);
    DestroyExceptionInfo(exception);
    DestroyImageInfo(info);
    return resized;
}

}  // namespace

TEST(ShrinkOnLoad, ResizedJpegHasTheSizeOrientationAndLookOfAFullDecode) {
    MagickSession::EnsureStarted();
    const fs::path dir = test::FreshDir("shrink");
    Image* photo = PhotoLike(1600, 1200);
    ASSERT_NE(photo, nullptr);
    struct Case {
        uint16_t orientation;
        int percent;
    };
    // Cases 30 % and 12 % are not halvings of the size, so the converter's result must match at
    // scales other than one half or one quarter. Orientations 6 and 8 also swap the axes.
    for (Case c : {Case{1, 50}, Case{1, 25}, Case{1, 30}, Case{6, 50}, Case{8, 20}, Case{3, 12}}) {
        SCOPED_TRACE("orientation " + std::to_string(c.orientation) + ", " + std::to_string(c.percent) + " %");
        const std::string jpeg = EncodeJpeg(photo, c.orientation);
        const fs::path source = dir / "photo.jpg", output = dir / "small.png";
        std::ofstream(source, std::ios::binary) << jpeg;

        ImgConvert converter;
        ASSERT_TRUE(converter.ReadImage(source.c_str())) << converter.GetLastErrorText();
        // The size read before PostReadStep is the size stored in the file, even for a turned
        // photo. Upright sizes are only checked after PostReadStep.
        EXPECT_EQ(converter.GetImageInfo()->width, 1600u) << "the file's own size before turning upright";
        ASSERT_TRUE(converter.PostReadStep()) << converter.GetLastErrorText();
        // EXIF orientations 5 to 8 transpose the picture, so width and height swap; 1 and 3 keep
        // them.
        const bool turned = c.orientation >= 5;
        const uint32_t width = turned ? 1200 : 1600, height = turned ? 1600 : 1200;
        ASSERT_EQ(converter.GetImageInfo()->width, width);
        ASSERT_EQ(converter.GetImageInfo()->height, height);
        // Integer percentages of the upright size, for example orientation 6 at 50 %: 1200 × 50 /
        // 100 = 600 wide and 1600 × 50 / 100 = 800 high. Orientation 3 at 12 % gives 192 × 144.
        const uint32_t w = width * c.percent / 100, h = height * c.percent / 100;
        ASSERT_TRUE(converter.Resize(w, h)) << converter.GetLastErrorText();
        ASSERT_TRUE(converter.SetFormat("PNG"));
        ASSERT_TRUE(converter.WriteImage(output.c_str())) << converter.GetLastErrorText();

        Image* written = ReadBack(output);
        Image* reference = Reference(jpeg, w, h);
        ASSERT_NE(written, nullptr);
        EXPECT_EQ(written->columns, w);
        EXPECT_EQ(written->rows, h);
        // The written file must have the exact requested size and stay above 40 in PSNR against
        // the full-decode reference. Small differences from the reduced-scale decode are allowed,
        // but a wrong orientation or crop is not.
        EXPECT_GT(Psnr(written, reference), 40.0);
        DestroyImage(written);
        DestroyImage(reference);
    }
    DestroyImage(photo);
    fs::remove_all(dir);
}
