/*
 * Runs RawDecoder over the corpus raw files and over junk input. Developed files must have the
 * manifest's size, 16-bit RGB and a probe that agrees, and they must carry EXIF. Their colour
 * balance is compared with the camera's embedded preview. A truncated CR2 must fall back to that
 * preview and say so. Junk must be refused, and a progress callback returning false must cancel
 * decoding.
 */
#include "RawDecoder.h"

#include <gtest/gtest.h>

#include "FormatTestSupport.h"

namespace quill {
namespace {
using namespace quill::test;

const char* const kRawExtensions[] = {"arw", "crw", "cr2", "cr3", "dng", "mrw", "nef"};

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

struct ChannelMeans {
    double r = 0, g = 0, b = 0;
};
// Averages R, G and B over all pixels of the RGBA buffer, leaving alpha out.
ChannelMeans Means(const Rgba& image) {
    ChannelMeans m;
    const double n = double(image.px.size() / 4);
    for (size_t i = 0; i < image.px.size(); i += 4) m.r += image.px[i], m.g += image.px[i + 1], m.b += image.px[i + 2];
    return {m.r / n, m.g / n, m.b / n};
}

// Real raws develop to the manifest's size, upright, in 16-bit; their colour balance matches the
// camera's own embedded JPEG rendering (tone curves differ, so only broadly). Stubs without pixel
// data fail with a clear error instead of a garbage picture.
TEST(RawDecoder, CorpusFilesDevelopOrFailClearly) {
    NORVALE_SKIP_WITHOUT_CORPUS();
    size_t developed = 0, compared = 0;
    for (const char* ext : kRawExtensions) {
        for (const auto& path : CorpusFiles(ext)) {
            const std::string file = ReadFile(path);
            const std::string name = path.filename().string();
            RawDecoder decoder;
            PixelBuffer image;
            std::string error;
            const bool ok = decoder.Decode(Bytes(file), file.size(), image, nullptr, {}, error);
            // Files the manifest marks undecodable must fail with an error that names RAW, not
            // yield a picture.
            if (ManifestSaysUndecodable(ext, name)) {
                EXPECT_FALSE(ok) << path;
                EXPECT_NE(error.find("RAW"), std::string::npos) << path << ": " << error;
                continue;
            }
            ASSERT_TRUE(ok) << path << ": " << error;
            ++developed;
            // An empty notice means the raw data itself was developed, not the fallback preview.
            EXPECT_TRUE(decoder.Notice().empty()) << path << ": " << decoder.Notice();
            const Size size = ManifestSize(ext, name);
            EXPECT_EQ(image.width, size.width) << path;
            EXPECT_EQ(image.height, size.height) << path;
            EXPECT_EQ(image.depth, 16u);
            EXPECT_EQ(image.channels, 3u);
            ProbeResult probe;
            ASSERT_TRUE(decoder.Probe(Bytes(file), file.size(), probe, error)) << error;
            EXPECT_EQ(probe.width, image.width) << path;
            EXPECT_EQ(probe.height, image.height) << path;
            // Eight bytes is the size of a TIFF header, the least an EXIF block can hold.
            ASSERT_GE(image.exif.size(), 8u) << path;

            PixelBuffer preview;
            // Files without a preview, or with one narrower than 320 pixels, are developed but not
            // compared.
            if (!decoder.DecodePreview(Bytes(file), file.size(), preview, {}, error) || preview.width < 320) continue;
            const ChannelMeans ours = Means(ToRgba(image)), camera = Means(ToRgba(preview));
            EXPECT_NEAR(ours.g, camera.g, 50) << path;  // the camera applies its own, darker tone curve
            // Red and blue are compared as offsets from green, so a brightness difference between
            // the two tone curves cancels and only the balance is tested.
            EXPECT_NEAR(ours.r - ours.g, camera.r - camera.g, 12) << path;
            EXPECT_NEAR(ours.b - ours.g, camera.b - camera.g, 12) << path;
            ++compared;
        }
    }
    ExpectRanOver(developed, CorpusDir(), "developed raw files");
    ExpectRanOver(compared, CorpusDir(), "raw files compared with their embedded preview");
}

TEST(RawDecoder, FallsBackToEmbeddedPreviewWhenRawDataIsUnusable) {
    NORVALE_SKIP_WITHOUT_CORPUS();
    // The pixel data of this CR2 lies after its embedded preview: cut it off.
    const std::string file = ReadFile(CorpusDir() / "cr2/IMG_5952.CR2").substr(0, 3'000'000);
    RawDecoder decoder;
    PixelBuffer image;
    std::string error;
    ASSERT_TRUE(decoder.Decode(Bytes(file), file.size(), image, nullptr, {}, error)) << error;
    EXPECT_NE(decoder.Notice().find("embedded preview (1728x1152)"), std::string::npos) << decoder.Notice();
    EXPECT_EQ(image.width, 1728u);
    // The fallback image comes from the 8-bit preview, not from 16-bit development.
    EXPECT_EQ(image.depth, 8u);
    const std::string exif(image.exif.begin(), image.exif.end());
    EXPECT_NE(exif.find("EOS 30D"), std::string::npos);
}

TEST(RawDecoder, RejectsNonRawAndCancels) {
    const std::string junk(4096, 'x');
    PixelBuffer image;
    std::string error;
    EXPECT_FALSE(RawDecoder().Decode(Bytes(junk), junk.size(), image, nullptr, {}, error));
    EXPECT_NE(error.find("not recognised"), std::string::npos) << error;

    // The junk check above runs without the corpus; only the cancellation check needs it.
    NORVALE_SKIP_WITHOUT_CORPUS();
    struct Cancel : CodecProgress {
        // Returning false for the "Load/Image" stage only lets decoding start and then cancels it
        // at that stage.
        bool Report(const char* tag, int64_t, int64_t) override { return std::string(tag) != "Load/Image"; }
    } cancel;
    const std::string file = ReadFile(CorpusDir() / "dng/canon_eos_6d.dng");
    EXPECT_FALSE(RawDecoder().Decode(Bytes(file), file.size(), image, &cancel, {}, error));
    EXPECT_EQ(error, "cancelled");
}

}  // namespace
}  // namespace quill
