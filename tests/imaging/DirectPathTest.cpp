// Plain format changes skip ImageMagick's pixel cache: whatever path a file takes, the written
// image must be the one ImageMagick reads from the source (exactly, for lossless outputs),
// upright, with its profile and resolution, and damaged or cancelled work must leave no file.
#include <gtest/gtest.h>
#include <webp/decode.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <cstring>
#include <png.h>

#include "ErrorLog.h"
#include "ImgConvert.h"
#include "MagickFixtures.h"
#include "MagickSession.h"
#include "PngCodec.h"
#include "SampleFolders.h"
#include "TestImages.h"
#include "WebpWriter.h"

namespace fs = std::filesystem;
using namespace quill;
using namespace quill::test;

namespace {

constexpr size_t kWidth = 301, kHeight = 203;  // odd sides: partial JPEG blocks and chroma pairs

// An alpha channel falling off from left to right, fully transparent in the last column.
Image* WithAlpha(const Image* source) {
    // The exception record is only released at the end, so every pixel call in the loop shares it.
    ExceptionInfo* exception = AcquireExceptionInfo();
    // The clone keeps the source's pixels, so the caller still owns `source` and must destroy the
    // returned image separately.
    Image* image = CloneImage(source, 0, 0, MagickTrue, exception);
    SetImageAlphaChannel(image, OpaqueAlphaChannel);
    for (size_t y = 0; y < image->rows; ++y) {
        PixelPacket* row = GetAuthenticPixels(image, 0, ssize_t(y), image->columns, 1, exception);
        // Opacity rises with x, so the first column stays opaque and the last is fully
        // transparent; with 301 columns, x = 150 gives QuantumRange * 150 / 300, half opacity.
        for (size_t x = 0; x < image->columns; ++x) row[x].opacity = Quantum(QuantumRange * x / (image->columns - 1));
        // Each row must be synced before the next GetAuthenticPixels call, or the edited opacities
        // would not reach the image.
        SyncAuthenticPixels(image, exception);
    }
    DestroyExceptionInfo(exception);
    return image;
}

// Writes `image` with ImageMagick to `destination` ("PNG8:/path/x.png"), after `adjust` edits a clone.
template <class Adjust> void Save(const Image* source, const std::string& destination, Adjust adjust) {
    ExceptionInfo* exception = AcquireExceptionInfo();
    // Only the clone is edited by `adjust`, so one source image can be saved several times with
    // different settings.
    Image* image = CloneImage(source, 0, 0, MagickTrue, exception);
    ImageInfo* info = AcquireImageInfo();
    adjust(image, info);
    // The same prefixed name goes to both the image and the info, so the coder prefix such as
    // "PNG8:" picks the writer rather than the file extension.
    CopyMagickString(image->filename, destination.c_str(), MaxTextExtent);
    CopyMagickString(info->filename, destination.c_str(), MaxTextExtent);
    // ASSERT_TRUE returns from this void function at once, so a failed write stops the calling
    // test's current step.
    ASSERT_TRUE(WriteImage(info, image)) << destination;
    DestroyImageInfo(info);
    DestroyImage(image);
    DestroyExceptionInfo(exception);
}

// Exports the whole image as 8-bit samples in the channel order given by `map`, one byte per
// letter per pixel.
std::vector<uint8_t> Samples(Image* image, const char* map) {
    // Size is pixels times channels: 301 x 203 with "RGBA" gives 244412 bytes.
    std::vector<uint8_t> out(image->columns * image->rows * std::strlen(map));
    ExceptionInfo* exception = AcquireExceptionInfo();
    ExportImagePixels(image, 0, 0, image->columns, image->rows, map, CharPixel, out.data(), exception);
    DestroyExceptionInfo(exception);
    return out;
}

// Peak signal-to-noise ratio of two 8-bit sample lists; infinity when equal.
double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double sum = 0;
    // Both lists are assumed to be the same length; only `a` sets how many samples are compared.
    for (size_t i = 0; i < a.size(); ++i) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    // This is 10 log10(255² / mean squared error); if the squared errors sum to n/100 over n
    // samples, the result is 10 log10(6502500), about 68 dB.
    return sum == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 * double(a.size()) / sum);
}

// Result of one conversion: whether every step succeeded, plus the converter's last error text.
struct Converted {
    bool ok = false;
    std::string error;
};

Converted Convert(const fs::path& source, const fs::path& output, const char* format, int quality, bool upright = true,
                  IMonitorProgress* monitor = nullptr) {
    ImgConvert converter;
    if (monitor)
        for (int stage = 0; stage < 5; ++stage) converter.RegisterMonitor(stage, monitor);
    // The steps short-circuit in order, so the first failing step stops the rest; with `upright`
    // false the post-read step is skipped and the image keeps its stored orientation.
    bool ok = converter.ReadImage(source.c_str()) && (!upright || converter.PostReadStep()) && converter.SetFormat(format) &&
        converter.SetQuality(quality, format, 0) && converter.WriteImage(output.c_str());
    // Error text is taken even on success, so callers can print it beside a failed assertion.
    return {ok, converter.GetLastErrorText()};
}

// Each test gets a fresh directory and a new 301 x 203 photo-like image, both removed again in
// TearDown.
class DirectConversion : public ::testing::Test {
protected:
    void SetUp() override {
        MagickSession::EnsureStarted();
        dir_ = FreshDir("direct");
        photo_ = PhotoLike(kWidth, kHeight);
    }
    void TearDown() override {
        DestroyImage(photo_);
        // Removing the whole directory also clears outputs that a failed assertion left behind.
        fs::remove_all(dir_);
    }
    fs::path dir_;
    Image* photo_ = nullptr;
};

}  // namespace

TEST_F(DirectConversion, OutputsHoldThePixelsImageMagickReadsFromTheSource) {
    // The alpha copy is shared by the PNG32 and TIFF alpha sources and destroyed after the loop.
    Image* alpha = WithAlpha(photo_);
    auto none = [](Image*, ImageInfo*) {};
    auto grey = [](Image* i, ImageInfo*) { TransformImageColorspace(i, GRAYColorspace); };
    auto deep = [](Image* i, ImageInfo*) { i->depth = 16; };
    auto lzw = [](Image* i, ImageInfo*) { i->compression = LZWCompression; };
    auto interlaced = [](Image* i, ImageInfo* info) { i->interlace = info->interlace = LineInterlace; };
    auto greyDeep = [](Image* i, ImageInfo*) {
        TransformImageColorspace(i, GRAYColorspace);
        i->depth = 16;
    };
    struct Source {
        const char* name;
        std::string coder;
        const Image* image;
        std::function<void(Image*, ImageInfo*)> adjust;
    };
    // Each source is written by ImageMagick with its own coder and settings, covering JPEG,
    // palette, alpha, 16-bit, interlaced and LZW variants.
    const Source sources[] = {
        {"rgb.jpg", "JPEG:", photo_, [](Image* i, ImageInfo*) { i->quality = 92; }},
        {"grey.jpg", "JPEG:", photo_, grey},
        {"rgb.png", "PNG24:", photo_, none},
        {"palette.png", "PNG8:", photo_, none},
        {"alpha.png", "PNG32:", alpha, none},
        {"deep.png", "PNG48:", photo_, none},
        {"interlaced.png", "PNG24:", photo_, interlaced},
        {"rgb16.tif", "TIFF:", photo_, deep},
        {"grey16.tif", "TIFF:", photo_, greyDeep},
        {"lzw.tif", "TIFF:", photo_, lzw},
        {"alpha.tif", "TIFF:", alpha, none},
    };
    struct Target {
        const char* format;
        int quality;
        double minPsnr;  // infinity: lossless
    };
    // JPG and WebP at 90 are lossy and only need a minimum PSNR; PNG and WebP at 100 must match
    // exactly.
    const Target targets[] = {{"JPG", 95, 36}, {"PNG", 100, INFINITY}, {"WEBP", 90, 33}, {"WEBP", 100, INFINITY}};
    for (const Source& s : sources) {
        const fs::path source = dir_ / s.name;
        Save(s.image, s.coder + source.string(), s.adjust);
        // The reference is the source as ImageMagick reads it back, so comparisons are made
        // against the decoded samples, not against `photo_`.
        Image* original = ReadBack(source);
        ASSERT_NE(original, nullptr) << s.name;
        // Alpha is judged from the file as read, so a source format that dropped alpha is not
        // expected to keep it.
        const bool sourceAlpha = original->matte;
        for (const Target& t : targets) {
            SCOPED_TRACE(std::string(s.name) + " to " + t.format + " at " + std::to_string(t.quality));
            // Output names join the source name and format, e.g. "out-rgb.jpg.WEBP", so the two
            // WebP targets overwrite one file in turn.
            const fs::path output = dir_ / (std::string("out-") + s.name + "." + t.format);
            Converted result = Convert(source, output, t.format, t.quality);
            ASSERT_TRUE(result.ok) << result.error;
            Image* written = ReadBack(output);
            ASSERT_NE(written, nullptr);
            EXPECT_EQ(written->columns, kWidth);
            EXPECT_EQ(written->rows, kHeight);
            // JPG cannot hold alpha, so only the other targets must keep it.
            const bool keepsAlpha = sourceAlpha && std::string(t.format) != "JPG";
            EXPECT_EQ(bool(written->matte), keepsAlpha);
            // Colour under full transparency is arbitrary: compare premultiplied where alpha is kept.
            const char* map = keepsAlpha ? "RGBA" : "RGB";
            std::vector<uint8_t> want = Samples(original, map), got = Samples(written, map);
            if (keepsAlpha) {
                for (auto* v : {&want, &got})
                    for (size_t i = 0; i < v->size(); i += 4)
                        for (int c = 0; c < 3; ++c) (*v)[i + c] = uint8_t((*v)[i + c] * (*v)[i + 3] / 255);
            }
            const double psnr = Psnr(want, got);
            // An infinite minimum means lossless, so the PSNR itself must be infinite, i.e. every
            // sample equal.
            if (std::isinf(t.minPsnr)) {
                EXPECT_TRUE(std::isinf(psnr)) << "PSNR " << psnr;
            } else {
                EXPECT_GT(psnr, t.minPsnr);
            }
            DestroyImage(written);
        }
        DestroyImage(original);
    }
    DestroyImage(alpha);
}

TEST_F(DirectConversion, TurnsJpegsUprightAndResetsTheirOrientationTag) {
    // A plain JPEG is written first; the rotated copy is built from its bytes.
    Save(photo_, "JPEG:" + (dir_ / "plain.jpg").string(), [](Image* i, ImageInfo*) { i->quality = 95; });
    const std::string plain = ReadAll(dir_ / "plain.jpg");
    // The EXIF segment goes right after the first two bytes (the JPEG start marker), so
    // "turned.jpg" holds the same pixels plus an orientation tag of 6.
    std::ofstream(dir_ / "turned.jpg", std::ios::binary) << plain.substr(0, 2) + ExifApp1(6) + plain.substr(2);
    Image* original = ReadBack(dir_ / "plain.jpg");
    ExceptionInfo* exception = AcquireExceptionInfo();
    // Orientation 6 asks for a 90-degree clockwise turn, so this rotation is the picture a correct
    // upright conversion must produce.
    Image* rotated = RotateImage(original, 90, exception);
    for (const char* format : {"JPG", "PNG", "WEBP"}) {
        SCOPED_TRACE(format);
        const fs::path upright = dir_ / (std::string("upright.") + format), asIs = dir_ / (std::string("as-is.") + format);
        ASSERT_TRUE(Convert(dir_ / "turned.jpg", upright, format, 100).ok);
        // The same file converted without the upright step keeps the stored layout, as a control.
        ASSERT_TRUE(Convert(dir_ / "turned.jpg", asIs, format, 100, false).ok);
        Image* a = ReadBack(upright);
        Image* b = ReadBack(asIs);
        ASSERT_TRUE(a && b);
        // Turning 90 degrees swaps the sides, so the upright output is 203 wide while the control
        // stays 301.
        EXPECT_EQ(a->columns, kHeight);
        EXPECT_EQ(b->columns, kWidth);
        EXPECT_GT(Psnr(Samples(a, "RGB"), Samples(rotated, "RGB")), 38);
        const char* tag = GetImageProperty(a, "exif:Orientation");
        // A missing tag counts as 1, since a viewer then applies no turn either.
        EXPECT_STREQ(tag ? tag : "1", "1") << "a viewer would turn it a second time";
        // Only the JPG control is required to carry the original tag of 6.
        if (std::string(format) == "JPG") {
            const char* kept = GetImageProperty(b, "exif:Orientation");
            // A missing tag reads as "none", so the failure message shows it was absent.
            EXPECT_STREQ(kept ? kept : "none", "6");
        }
        DestroyImage(a);
        DestroyImage(b);
    }
    DestroyImage(rotated);
    DestroyImage(original);
    DestroyExceptionInfo(exception);
}

TEST_F(DirectConversion, CarriesTheColourProfileAndResolution) {
    // The profile bytes come from a test helper and are compared byte for byte after conversion.
    const std::string icc = MinimalIcc("RGB ");
    // Captures `icc` by reference; the lambda is used only while `icc` is alive, inside this test.
    auto tagged = [&](Image* i, ImageInfo*) {
        StringInfo* profile = BlobToStringInfo(icc.data(), icc.size());
        SetImageProfile(i, "icc", profile);
        DestroyStringInfo(profile);
        i->x_resolution = i->y_resolution = 300;
        i->units = PixelsPerInchResolution;
        // The source is also written at 16-bit depth where the coder supports it, so deeper TIFF
        // samples go through the same check.
        i->depth = 16;
    };
    for (const char* source : {"tagged.jpg", "tagged.tif"}) {
        // The coder prefix is chosen from the extension: JPEG for .jpg, otherwise TIFF.
        Save(photo_, (fs::path(source).extension() == ".jpg" ? "JPEG:" : "TIFF:") + (dir_ / source).string(), tagged);
        for (const char* format : {"JPG", "PNG", "WEBP"}) {
            SCOPED_TRACE(std::string(source) + " to " + format);
            const fs::path output = dir_ / (std::string(source) + "." + format);
            ASSERT_TRUE(Convert(dir_ / source, output, format, 90).ok);
            Image* written = ReadBack(output);
            ASSERT_NE(written, nullptr);
            const StringInfo* profile = GetImageProfile(written, "icc");
            ASSERT_NE(profile, nullptr);
            // The profile must come through unchanged, not just be present.
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(GetStringInfoDatum(profile)), GetStringInfoLength(profile)), icc);
            // Resolution is not checked for WebP outputs; only the profile is.
            if (std::string(format) != "WEBP") {
                const double ppi =
                    written->units == PixelsPerCentimeterResolution ? written->x_resolution * 2.54 : written->x_resolution;
                EXPECT_NEAR(ppi, 300, 0.5);
            }
            DestroyImage(written);
        }
    }
}

TEST_F(DirectConversion, DamagedFilesFailCleanlyOrConvertWhatIsThere) {
    const std::pair<const char*, const char*> kinds[] = {{"cut.jpg", "JPEG:"}, {"cut.png", "PNG24:"}, {"cut.tif", "TIFF:"}};
    for (const auto& [name, coder] : kinds) {
        const fs::path whole = dir_ / (std::string("whole-") + name);
        // Every damaged-file kind starts from one whole file written with ZIP compression
        // requested.
        Save(photo_, coder + whole.string(), [](Image* i, ImageInfo*) { i->compression = ZipCompression; });
        const std::string bytes = ReadAll(whole);
        // Two cuts: half of the file and nine tenths of it, so both early and late truncation are
        // covered.
        for (double keep : {0.5, 0.9}) {
            SCOPED_TRACE(std::string(name) + " cut to " + std::to_string(keep));
            const fs::path cut = dir_ / name, output = dir_ / "from-cut.jpg";
            // Truncation is done by rewriting the same "cut" name each time; e.g. a 40000-byte
            // file keeps 20000 and then 36000 bytes.
            std::ofstream(cut, std::ios::binary) << bytes.substr(0, size_t(bytes.size() * keep));
            Converted result = Convert(cut, output, "JPG", 90);
            // Either outcome passes, but a success must give a full-width image and a failure must
            // leave no output.
            if (result.ok) {
                Image* written = ReadBack(output);
                ASSERT_NE(written, nullptr);
                EXPECT_EQ(written->columns, kWidth);
                DestroyImage(written);
            } else {
                // The error text must name the damaged file, so a user can tell which input
                // failed.
                EXPECT_NE(result.error.find(name), std::string::npos) << result.error;
                EXPECT_FALSE(fs::exists(output));
            }
            // The cut file keeps exactly its truncated size, so conversion only reads the source.
            EXPECT_EQ(ReadAll(cut).size(), size_t(bytes.size() * keep)) << "the source is never written";
            // The output is removed so the next case's existence check starts clean.
            fs::remove(output);
        }
    }
}

TEST_F(DirectConversion, CancellingLeavesNoFile) {
    // Refuses progress once a report's tag starts with `prefix`, and stays cancelled for every
    // later call.
    struct CancelAt : IMonitorProgress {
        std::string prefix;
        bool cancelled = false;
        bool OnProgress(const char* tag, int, int) override {
            // rfind with position 0 only matches at the start, so this is a starts-with test on
            // the tag.
            if (std::string(tag).rfind(prefix, 0) == 0) cancelled = true;
            return !cancelled;
        }
        bool IsCancelled() override { return cancelled; }
    };
    Save(photo_, "JPEG:" + (dir_ / "photo.jpg").string(), [](Image*, ImageInfo*) {});
    // Cancelling is tried while loading and while saving, for each output format.
    for (const char* stage : {"Load/", "Save/"}) {
        for (const char* format : {"JPG", "PNG", "WEBP"}) {
            SCOPED_TRACE(std::string(stage) + " " + format);
            CancelAt monitor;
            monitor.prefix = stage;
            const fs::path output = dir_ / (std::string("cancelled.") + format);
            Converted result = Convert(dir_ / "photo.jpg", output, format, 90, true, &monitor);
            EXPECT_FALSE(result.ok);
            EXPECT_NE(result.error.find("cancelled"), std::string::npos) << result.error;
            // No partial output may exist after a cancelled conversion.
            EXPECT_FALSE(fs::exists(output));
        }
    }
    // Only "photo.jpg" may remain, so neither a cancelled output nor any temporary file is left in
    // the directory.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "no temporary file left";
}

TEST_F(DirectConversion, JpegKeepsTheSourcesChromaSampling) {
    struct Case {
        // An empty string marks a PNG source, which has no sampling of its own.
        const char* source;  // ImageMagick's sampling-factor option for the source; "" for a PNG source
        int quality;
        const char* expected;
    };
    // JPEG sources keep their own factors whatever the quality; PNG sources get 4:2:0 at 85 and
    // full chroma at 90.
    const Case cases[] = {
        {"1x1", 85, "1x1,1x1,1x1"}, {"2x2", 95, "2x2,1x1,1x1"}, {"2x1", 80, "2x1,1x1,1x1"},
        {"", 85, "2x2,1x1,1x1"},    {"", 90, "1x1,1x1,1x1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " at " + std::to_string(c.quality));
        // A non-empty first character means a JPEG source; "" selects the PNG branch.
        const bool jpeg = *c.source;
        const fs::path source = dir_ / (jpeg ? "sampled.jpg" : "plain.png"), output = dir_ / "out.jpg";
        Save(photo_, (jpeg ? "JPEG:" : "PNG24:") + source.string(), [&](Image*, ImageInfo* info) {
            // The requested sampling is set on the info before writing, so the source JPEG is
            // encoded with those factors.
            if (jpeg) CloneString(&info->sampling_factor, c.source);
        });
        ASSERT_TRUE(Convert(source, output, "JPG", c.quality).ok);
        Image* written = ReadBack(output);
        ASSERT_NE(written, nullptr);
        // The property lists the factors of all three components, e.g. "2x1,1x1,1x1" for a 2x1
        // source.
        EXPECT_STREQ(GetImageProperty(written, "jpeg:sampling-factor"), c.expected);
        DestroyImage(written);
    }
}

// HEIF and AVIF samples, 8- and 10-bit, with alpha and rotation, written directly (PNG) and
// through ImageMagick (PAM): the same picture.
TEST_F(DirectConversion, HeifSamplesMatchTheGeneralPath) {
    // The samples come from an external corpus folder passed to the macro on the next line before
    // any sample is read.
    const fs::path corpus = norvale::test::CorpusDir();
    NORVALE_SKIP_WITHOUT_FOLDER(corpus);
    for (const char* name : {"heic/example.heic", "heic/rgba.heic", "avif/avif-orientation-6.avif", "hif/gen_10bit_422.hif"}) {
        SCOPED_TRACE((corpus / name).string());
        // MIFF keeps the colour profile as PNG does: both hold the decoded samples unconverted.
        const fs::path direct = dir_ / "direct.png", general = dir_ / "general.miff";
        // The same sample goes once to PNG and once to MIFF, so two different write paths are
        // compared.
        ASSERT_TRUE(Convert(corpus / name, direct, "PNG", 100).ok);
        ASSERT_TRUE(Convert(corpus / name, general, "MIFF", 100).ok);
        Image* a = ReadBack(direct);
        Image* b = ReadBack(general);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->columns, b->columns);
        EXPECT_EQ(a->rows, b->rows);
        EXPECT_EQ(a->matte, b->matte);
        // Both sides are compared as RGBA, so the alpha channel also has to agree; 45 dB allows
        // rounding differences between the paths.
        EXPECT_GT(Psnr(Samples(a, "RGBA"), Samples(b, "RGBA")), 45);
        DestroyImage(a);
        DestroyImage(b);
    }
}

// Phone photos are 4:2:0: their JPEGs stay 4:2:0 even at quality 90, where a source without
// subsampling of its own would get full chroma, also when a resize sends them through ImageMagick.
TEST_F(DirectConversion, HeifSourcesKeepTheirChromaSampling) {
    const fs::path corpus = norvale::test::CorpusDir();
    NORVALE_SKIP_WITHOUT_FOLDER(corpus);
    struct Case {
        const char* name;
        bool halve;  // resized to half: no direct resize for HEIF
        const char* expected;
    };
    const Case cases[] = {
        {"heic/example.heic", false, "2x2,1x1,1x1"},  // branded "mif1" only
        {"heic/IMG_8565.heic", false, "2x2,1x1,1x1"},   {"heic/IMG_8565.heic", true, "2x2,1x1,1x1"},
        {"avif/example.avif", false, "2x2,1x1,1x1"},    {"hif/gen_10bit_422.hif", false, "2x1,1x1,1x1"},
        {"hif/gen_10bit_422.hif", true, "2x1,1x1,1x1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.halve ? " halved" : ""));
        const fs::path output = dir_ / "out.jpg";
        ImgConvert converter;
        // The steps are called one by one so a resize can go between choosing the format and
        // setting the quality.
        ASSERT_TRUE(converter.ReadImage((corpus / c.name).c_str()) && converter.PostReadStep() && converter.SetFormat("JPG"));
        const CImgInfo* info = converter.GetImageInfo();
        if (c.halve) {
            // Half of the reported width and height, e.g. 4032 x 3024 would become 2016 x 1512.
            ASSERT_TRUE(converter.Resize(info->width / 2, info->height / 2));
        }
        // Quality 90 is the level at which a PNG source gets full chroma in the previous test, so
        // keeping 2x2 or 2x1 here shows the source's sampling wins.
        ASSERT_TRUE(converter.SetQuality(90, "JPG", 0) && converter.WriteImage(output.c_str())) << converter.GetLastErrorText();
        Image* written = ReadBack(output);
        ASSERT_NE(written, nullptr);
        EXPECT_STREQ(GetImageProperty(written, "jpeg:sampling-factor"), c.expected);
        DestroyImage(written);
    }
}

// The own PNG writer against libpng's reader: every filter path (first row, first pixel,
// one-pixel rows) for 1 to 4 channels.
TEST(PngWriter, RoundTripsThroughLibpng) {
    // Every channel count from grey to RGBA is combined with single-pixel, one-column, one-row and
    // larger images.
    for (uint32_t channels = 1; channels <= 4; ++channels) {
        for (auto [width, height] : {std::pair{1u, 1u}, {1u, 7u}, {5u, 1u}, {37u, 23u}}) {
            SCOPED_TRACE(std::to_string(channels) + " channels, " + std::to_string(width) + "x" + std::to_string(height));
            PixelBuffer image;
            image.width = width;
            image.height = height;
            image.channels = channels;
            image.data.resize(image.ByteSize());
            // A mixed byte pattern so neighbouring bytes differ and the filters have real
            // differences to encode.
            for (size_t i = 0; i < image.data.size(); ++i) image.data[i] = uint8_t((i * 37) ^ (i / 5) ^ (i % 11 ? 0 : 0xA5));
            // The profile colour space follows the channel count: GRAY for 1 and 2 channels, RGB
            // for 3 and 4.
            const std::string icc = MinimalIcc(channels < 3 ? "GRAY" : "RGB ");
            image.icc.assign(icc.begin(), icc.end());
            std::string bytes, error;
            // The 96 in the options is the density that the decoded image must report.
            ASSERT_TRUE(PngCodec::Encode(image, {100, 96}, bytes, nullptr, error)) << error;
            PixelBuffer back;
            ASSERT_TRUE(PngCodec::Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), back, nullptr, error))
                << error;
            EXPECT_EQ(back.channels, channels);
            // The samples must come back byte for byte, so every filter choice must be undone
            // exactly.
            EXPECT_EQ(back.data, image.data);
            EXPECT_EQ(back.icc, image.icc);
            EXPECT_NEAR(back.densityPpi, 96, 0.05);
        }
    }
}

// Lossy WebP cannot look as good as JPEG at the top of the scale: from 91 it is near-lossless
// (libwebp's lossless bitstream), at 100 lossless; below, lossy. Every one decodes to the size.
TEST(WebpQuality, TopOfTheScaleIsNearLosslessThenLossless) {
    PixelBuffer image;
    image.width = 48, image.height = 32, image.channels = 3;
    image.data.resize(image.ByteSize());
    // A pattern with fine detail, so the lossy encodings cannot reproduce it for free.
    for (size_t i = 0; i < image.data.size(); ++i) image.data[i] = uint8_t((i * 7) ^ (i / 97));
    // Each quality is paired with whether its stream must be lossless: 90 and below lossy, 91 and
    // above lossless.
    for (auto [quality, lossless] : {std::pair{80, false}, {90, false}, {91, true}, {95, true}, {100, true}}) {
        std::string bytes, error;
        EncodeOptions options;
        options.quality = quality;
        ASSERT_TRUE(WebpWriter::EncodeEight(image, options, bytes, nullptr, error)) << quality << ": " << error;
        WebPBitstreamFeatures features;
        ASSERT_EQ(WebPGetFeatures(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &features), VP8_STATUS_OK);
        // WebPGetFeatures reports format 1 for a lossy stream and 2 for a lossless one.
        EXPECT_EQ(features.format, lossless ? 2 : 1) << quality;
        EXPECT_EQ(features.width, 48);
        EXPECT_EQ(features.height, 32);
    }
    // Near-lossless strength must not fall as quality rises from 91 to 95.
    EXPECT_LE(WebpWriter::NearLossless(91), WebpWriter::NearLossless(95));
    // Even at 99 the near-lossless level stays below 100, so samples are still quantised there.
    EXPECT_LT(WebpWriter::NearLossless(99), 100) << "99 still quantises";
}

namespace {

// A 16-bit PNG made with libpng: every 16-bit value occurs in its samples (the image holds at
// least 65536 of them), optionally with a tRNS colour or interlaced.
std::string SixteenBitPng(int colorType, uint32_t width, uint32_t height, bool trns, bool interlaced) {
    std::string bytes;
    // No error handlers are installed, so a libpng error here is not caught by this helper.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep data, png_size_t n) {
            // Every chunk libpng emits is appended to `bytes`; no flush callback is given.
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), n);
        },
        nullptr);
    png_set_IHDR(png, info, width, height, 16, colorType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color_16 key{};
    // The grey key shares the red value; the whole key is written into the first pixel below.
    key.red = key.gray = 0x1234;
    key.green = 0x5678;
    key.blue = 0x9ABC;
    if (trns) png_set_tRNS(png, info, nullptr, 0, &key);
    png_write_info(png, info);
    // Row size comes from libpng after the header is set, so it matches the bit depth and channel
    // count.
    const size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<uint8_t> image(rowBytes * height);
    for (size_t i = 0; i < image.size() / 2; ++i) {
        // Multiplying by an odd number is a bijection modulo 65536, and the smallest case has 263
        // x 251 = 66013 samples, so every 16-bit value occurs.
        const uint16_t v = uint16_t(i * 40503u);  // odd: a permutation of every value
        image[2 * i] = uint8_t(v >> 8);
        image[2 * i + 1] = uint8_t(v);
    }
    // The first pixel is overwritten with the tRNS key, 2 bytes for grey and 6 for RGB, so at
    // least one pixel must decode as transparent.
    if (trns) std::memcpy(image.data(), "\x12\x34\x56\x78\x9A\xBC", colorType == PNG_COLOR_TYPE_GRAY ? 2 : 6);
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; ++y) rows[y] = image.data() + y * rowBytes;
    // For an interlaced header, png_write_image runs the passes itself from the full rows.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

// The 8-bit samples libpng itself makes of a PNG with png_set_scale_16, as the reader did before.
std::vector<uint8_t> ScaledByLibpng(const std::string& bytes) {
    struct Reader {
        // Position of the next unread byte in `bytes`, advanced by every read.
        const std::string* bytes;
        size_t at = 0;
    } reader{&bytes};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_read_fn(png, &reader, [](png_structp p, png_bytep out, png_size_t n) {
        auto* r = static_cast<Reader*>(png_get_io_ptr(p));
        // Each call copies the next n bytes and moves the position on, so libpng reads the buffer
        // front to back.
        std::memcpy(out, r->bytes->data() + r->at, n);
        r->at += n;
    });
    png_read_info(png, info);
    // Expansion turns a tRNS colour into an alpha channel, adding one channel.
    png_set_expand(png);
    // png_set_scale_16 narrows each 16-bit sample to 8 bits by scaling rather than by dropping the
    // low byte.
    png_set_scale_16(png);
    // With interlace handling, one png_read_image call returns fully deinterlaced rows.
    png_set_interlace_handling(png);
    // Updating the info makes the row size below reflect the 8-bit, expanded layout.
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    const uint32_t height = png_get_image_height(png, info);
    std::vector<uint8_t> image(rowBytes * height);
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; ++y) rows[y] = image.data() + y * rowBytes;
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    return image;
}

// 16-bit PNGs are narrowed to 8 bits by our own loop where they are not interlaced: the samples
// must be exactly libpng's, every value, every layout, tRNS turned into alpha as before.
TEST(PngReader, SixteenBitSamplesAreLibpngsOwnScaling) {
    struct Case {
        const char* what;
        int colorType;
        bool trns, interlaced;
        uint32_t channels;
    };
    // tRNS cases gain an alpha channel: grey goes to 2 channels and RGB to 4.
    const Case cases[] = {
        {"grey", PNG_COLOR_TYPE_GRAY, false, false, 1},
        {"grey, tRNS", PNG_COLOR_TYPE_GRAY, true, false, 2},
        {"grey + alpha", PNG_COLOR_TYPE_GRAY_ALPHA, false, false, 2},
        {"RGB", PNG_COLOR_TYPE_RGB, false, false, 3},
        {"RGB, tRNS", PNG_COLOR_TYPE_RGB, true, false, 4},
        {"RGBA", PNG_COLOR_TYPE_RGB_ALPHA, false, false, 4},
        {"RGB, interlaced", PNG_COLOR_TYPE_RGB, false, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 263 x 251 is odd in both directions and large enough for every 16-bit value to appear.
        const std::string bytes = SixteenBitPng(c.colorType, 263, 251, c.trns, c.interlaced);
        PixelBuffer decoded;
        std::string error;
        ASSERT_TRUE(PngCodec::Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), decoded, nullptr, error))
            << error;
        EXPECT_EQ(decoded.depth, 8u);
        EXPECT_EQ(decoded.channels, c.channels);
        const std::vector<uint8_t> expected = ScaledByLibpng(bytes);
        // Sizes are checked first so the content comparison works on equal layouts.
        ASSERT_EQ(decoded.data.size(), expected.size());
        EXPECT_TRUE(decoded.data == expected);
        if (c.trns) {
            // The first pixel holds the key colour, so its alpha byte at index channels - 1, 1 for
            // grey and 3 for RGB, must be 0.
            EXPECT_EQ(decoded.data[c.channels - 1], 0) << "the tRNS colour is transparent";
        }
    }
}

// A 16-bit PNG cut short fails with libpng's message, as an 8-bit one does.
TEST(PngReader, TruncatedSixteenBitRowsFailCleanly) {
    const std::string bytes = SixteenBitPng(PNG_COLOR_TYPE_RGB, 263, 251, false, false);
    PixelBuffer decoded;
    std::string error;
    // Only the first half of the bytes is given, so the pixel rows end early.
    EXPECT_FALSE(PngCodec::Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size() / 2, decoded, nullptr, error));
    // The message must keep the decoder's failure prefix.
    EXPECT_NE(error.find("PNG decoding failed"), std::string::npos) << error;
}

}  // namespace
