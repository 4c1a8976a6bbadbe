/*
 * Tests HeifDecoder against libheif and ImageMagick. With 8-bit output, its rows must equal
 * libheif's own decoded plane. Over the corpus, Decode and Probe must agree on size and match the
 * manifest, and colours must stay close to ImageMagick's reading. Other checks cover alpha, 10-bit
 * widening, the HDR notice, EXIF whose orientation already reads as applied, ICC data, refusal of
 * non-HEIF input and the pixel limit.
 */
#include "HeifDecoder.h"

#include <gtest/gtest.h>
#include <libheif/heif.h>

#include <cstring>

#include "FormatTestSupport.h"

namespace quill {
namespace {
using namespace quill::test;

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

bool Decode(const std::string& file, PixelBuffer& image, std::string& error) {
    // A fresh decoder with default limits, for checks that need no Notice afterwards.
    return HeifDecoder().Decode(reinterpret_cast<const uint8_t*>(file.data()), file.size(), image, nullptr, {}, error);
}

// 8-bit pixels are libheif's own interleaved plane, row for row, its stride padding left out.
TEST(HeifDecoder, EightBitPixelsAreLibheifsOwnPlane) {
    NORVALE_SKIP_WITHOUT_CORPUS();
    for (const char* name : {"heic/example.heic", "heic/rgba.heic", "heic/IMG_8565.heic"}) {
        SCOPED_TRACE(name);
        const std::string file = ReadFile(norvale::test::CorpusFile(name));
        HeifDecoder decoder;
        decoder.SetEightBitOutput(true);
        PixelBuffer image;
        std::string error;
        ASSERT_TRUE(decoder.Decode(Bytes(file), file.size(), image, nullptr, {}, error)) << error;
        ASSERT_EQ(image.depth, 8u);
        ASSERT_EQ(image.data.size(), image.ByteSize());

        heif_context* context = heif_context_alloc();
        ASSERT_EQ(heif_context_read_from_memory_without_copy(context, file.data(), file.size(), nullptr).code, heif_error_Ok);
        heif_image_handle* handle = nullptr;
        heif_image* plane = nullptr;
        ASSERT_EQ(heif_context_get_primary_image_handle(context, &handle).code, heif_error_Ok);
        // Asks libheif for RGBA exactly when our image has alpha, so both sides use the same
        // interleaved layout.
        ASSERT_EQ(heif_decode_image(handle, &plane, heif_colorspace_RGB,
                                    image.HasAlpha() ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr)
                      .code,
                  heif_error_Ok);
        int stride = 0;
        const uint8_t* rows = heif_image_get_plane_readonly(plane, heif_channel_interleaved, &stride);
        ASSERT_TRUE(rows);
        size_t differing = 0;
        // Each row is compared over RowBytes only, because libheif's stride may include padding
        // past the row.
        for (uint32_t y = 0; y < image.height; ++y)
            differing +=
                std::memcmp(image.data.data() + y * image.RowBytes(), rows + size_t(y) * size_t(stride), image.RowBytes()) != 0;
        EXPECT_EQ(differing, 0u) << "rows differing from libheif's";
        heif_image_release(plane);
        heif_image_handle_release(handle);
        heif_context_free(context);
    }
}

// Every HEIC, HIF and AVIF sample decodes upright to the manifest's size, probing agrees, and the
// colours agree with ImageMagick's own libheif-based reading (which differs slightly in its
// YCbCr matrix, hence the tolerance).
TEST(HeifDecoder, CorpusFilesDecodeToManifestSizeAndColours) {
    NORVALE_SKIP_WITHOUT_CORPUS();
    size_t compared = 0;
    for (const char* ext : {"heic", "hif", "avif"}) {
        for (const auto& path : CorpusFiles(ext)) {
            const std::string file = ReadFile(path);
            HeifDecoder decoder;
            PixelBuffer image;
            std::string error;
            ASSERT_TRUE(decoder.Decode(Bytes(file), file.size(), image, nullptr, {}, error)) << path << ": " << error;
            ProbeResult probe;
            // A second decoder does the probing, so Probe gets no state left by Decode.
            ASSERT_TRUE(HeifDecoder().Probe(reinterpret_cast<const uint8_t*>(file.data()), file.size(), probe, error)) << error;
            EXPECT_EQ(probe.width, image.width) << path;
            EXPECT_EQ(probe.height, image.height) << path;
            const Size size = ManifestSize(ext, path.filename().string());
            if (size.width) {
                EXPECT_EQ(image.width, size.width) << path;
                EXPECT_EQ(image.height, size.height) << path;
            }
            ASSERT_EQ(image.data.size(), image.ByteSize()) << path;
            const Rgba ours = ToRgba(image);
            Rgba reference = ReadWithMagick(file, "HEIC");
            // ImageMagick shows HDR signals as they are; ours are tone-mapped, so not comparable.
            if (reference.width != image.width || reference.height != image.height || !decoder.Notice().empty()) continue;
            // ImageMagick's reading drops the alpha channel: compare colours under ours.
            for (size_t i = 3; image.HasAlpha() && i < ours.px.size(); i += 4) reference.px[i] = ours.px[i];
            EXPECT_LT(MeanDifference(ours, reference), 6.0) << path;
            ++compared;
        }
    }
    ExpectRanOver(compared, CorpusDir(), "HEIF files compared with ImageMagick's reading");
}

TEST(HeifDecoder, KeepsAlphaDepthAndMetadata) {
    NORVALE_SKIP_WITHOUT_CORPUS();
    PixelBuffer image;
    std::string error;
    ASSERT_TRUE(Decode(ReadFile(CorpusDir() / "heic/rgba.heic"), image, error)) << error;
    EXPECT_EQ(image.channels, 4u);

    ASSERT_TRUE(Decode(ReadFile(CorpusDir() / "hif/gen_10bit_422.hif"), image, error)) << error;
    EXPECT_EQ(image.depth, 16u);
    EXPECT_EQ(image.significantBits, 10u);
    uint16_t top = 0;
    // The samples are scanned as 16-bit values. A maximum above 1023 can only come from widening,
    // since raw 10-bit values stop at 1023.
    for (size_t i = 0; i < image.data.size() / 2; ++i) top = std::max(top, image.Samples16()[i]);
    EXPECT_GT(top, 1023) << "10-bit samples must be widened to the 16-bit range";

    // The Canon EOS R5 file is HDR (PQ): tone-mapped, and the caller is told.
    HeifDecoder decoder;
    const std::string canon = ReadFile(CorpusDir() / "hif/Canon.hif");
    ASSERT_TRUE(decoder.Decode(Bytes(canon), canon.size(), image, nullptr, {}, error)) << error;
    EXPECT_NE(decoder.Notice().find("PQ transfer) tone-mapped"), std::string::npos) << decoder.Notice();

    // The iPhone file carries EXIF, passed on from its TIFF header with the orientation
    // already applied to the pixels.
    ASSERT_TRUE(Decode(ReadFile(CorpusDir() / "heic/IMG_8565.heic"), image, error)) << error;
    ASSERT_GE(image.exif.size(), 8u);
    EXPECT_TRUE(image.exif[0] == 'I' || image.exif[0] == 'M');
    const std::string exif(image.exif.begin(), image.exif.end());
    const bool le = exif[0] == 'I';
    const std::string orientation = le ? std::string("\x12\x01\x03\x00", 4) : std::string("\x01\x12\x00\x03", 4);
    // Finds the first 12-byte IFD entry starting with the Orientation tag and SHORT type. Its
    // value is 8 bytes in, with the low byte first in little-endian blocks and second in
    // big-endian ones.
    const size_t at = exif.find(orientation);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(uint8_t(exif[at + 8 + (le ? 0 : 1)]), 1) << "orientation already applied to the pixels";
    EXPECT_FALSE(image.icc.empty());
}

TEST(HeifDecoder, RejectsNonHeifAndHonoursLimits) {
    PixelBuffer image;
    std::string error;
    // This check runs before the corpus skip, so it runs even without samples.
    EXPECT_FALSE(Decode("not a heif file at all", image, error));
    EXPECT_NE(error.find("not a HEIF/AVIF file"), std::string::npos) << error;
    NORVALE_SKIP_WITHOUT_CORPUS();
    const std::string file = ReadFile(CorpusDir() / "heic/example.heic");
    DecodeLimits tight;
    // At most 1000 pixels, far below the sample's size, which the error must name as 1280x854.
    tight.maxPixels = 1000;
    EXPECT_FALSE(HeifDecoder().Decode(reinterpret_cast<const uint8_t*>(file.data()), file.size(), image, nullptr, tight, error));
    EXPECT_NE(error.find("1280x854"), std::string::npos) << error;
}

}  // namespace
}  // namespace quill
