// AVIF, HEIC and JPEG XL written by our encoders and read back with libheif and libjxl: size,
// alpha, depth, EXIF (orientation 1) and ICC profile, for 8-bit and deep sources.
#include <jxl/decode.h>
#include <lcms2.h>
#include <libheif/heif.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "ExifBlock.h"
#include "FormatTestSupport.h"
#include "HeifDecoder.h"
#include "HeifEncoder.h"
#include "IccProfiles.h"
#include "JxlDecoder.h"
#include "JxlEncoder.h"

namespace quill {
namespace {
using namespace quill::test;

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// A gradient with a soft alpha ramp, so that colour and alpha errors show.
PixelBuffer Gradient(uint32_t w, uint32_t h, uint32_t channels, uint32_t depth) {
    PixelBuffer image;
    image.width = w;
    image.height = h;
    image.channels = channels;
    image.depth = image.significantBits = depth;
    image.data.resize(image.ByteSize());
    const uint32_t max = depth > 8 ? 65535 : 255;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t r = x * max / (w - 1), g = y * max / (h - 1), b = (x + y) * max / (w + h - 2);
            const uint32_t a = max / 4 + x * (max - max / 4) / (w - 1);
            const uint32_t grey[2] = {r, a}, colour[4] = {r, g, b, a};
            for (uint32_t c = 0; c < channels; ++c) {
                const uint32_t value = channels <= 2 ? grey[c] : colour[c];
                const size_t i = (size_t(y) * w + x) * channels + c;
                if (depth > 8)
                    image.Samples16()[i] = uint16_t(value);
                else
                    image.data[i] = uint8_t(value);
            }
        }
    }
    return image;
}

// EXIF saying "rotate 90" (the pipeline has already turned the pixels) and a camera make.
std::vector<uint8_t> RotatedExif() {
    ExifBlock exif;
    exif.AddAscii(0x010F, "Norvale test camera");
    exif.AddShort(0x0112, 6);
    return exif.Serialize();
}

// An Adobe RGB-like profile: not sRGB, so that no reader can take it for the default.
std::vector<uint8_t> WideGamutIcc() {
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    return norvale::test::RgbProfile(white, primaries, cmsBuildGamma(nullptr, 2.2));
}

uint16_t OrientationOf(const std::vector<uint8_t>& tiff) {
    // IFD0 of a little-endian block as ExifBlock writes it; 0 when absent.
    if (tiff.size() < 8 || tiff[0] != 'I') return 0;
    const uint32_t ifd = tiff[4] | tiff[5] << 8 | tiff[6] << 16 | uint32_t(tiff[7]) << 24;
    if (ifd + 2 > tiff.size()) return 0;
    const uint16_t count = uint16_t(tiff[ifd] | tiff[ifd + 1] << 8);
    for (uint32_t i = 0; i < count && ifd + 2 + 12 * (i + 1) <= tiff.size(); ++i) {
        const uint8_t* e = tiff.data() + ifd + 2 + 12 * i;
        if ((e[0] | e[1] << 8) == 0x0112) return uint16_t(e[8] | e[9] << 8);
    }
    return 0;
}

struct Written {
    uint32_t width = 0, height = 0;
    bool alpha = false;
    int bits = 0;
    std::vector<uint8_t> exif;  // TIFF header onwards, as stored in the file
    bool icc = false;
};

// Reads the file's own records with libheif directly, not through our decoder.
Written InspectHeif(const std::string& file) {
    Written w;
    heif_context* ctx = heif_context_alloc();
    heif_image_handle* handle = nullptr;
    if (heif_context_read_from_memory_without_copy(ctx, file.data(), file.size(), nullptr).code == heif_error_Ok &&
        heif_context_get_primary_image_handle(ctx, &handle).code == heif_error_Ok) {
        w.width = uint32_t(heif_image_handle_get_width(handle));
        w.height = uint32_t(heif_image_handle_get_height(handle));
        w.alpha = heif_image_handle_has_alpha_channel(handle);
        w.bits = heif_image_handle_get_luma_bits_per_pixel(handle);
        w.icc = heif_image_handle_get_color_profile_type(handle) == heif_color_profile_type_prof;
        heif_item_id id;
        if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) == 1) {
            std::vector<uint8_t> item(heif_image_handle_get_metadata_size(handle, id));
            heif_image_handle_get_metadata(handle, id, item.data());
            const size_t skip = item.size() >= 4 ? 4 + (item[0] << 24 | item[1] << 16 | item[2] << 8 | item[3]) : item.size();
            if (skip < item.size()) w.exif.assign(item.begin() + long(skip), item.end());
        }
        heif_image_handle_release(handle);
    }
    heif_context_free(ctx);
    return w;
}

// The raw content of the first top-level box of `type` in a JPEG XL container.
std::vector<uint8_t> JxlBox(const std::string& file, const char* type) {
    for (size_t at = 0; at + 8 <= file.size();) {
        uint64_t size =
            uint64_t(uint8_t(file[at])) << 24 | uint8_t(file[at + 1]) << 16 | uint8_t(file[at + 2]) << 8 | uint8_t(file[at + 3]);
        if (size == 0) size = file.size() - at;
        if (size < 8 || at + size > file.size()) break;
        if (file.compare(at + 4, 4, type) == 0) return {file.begin() + long(at + 8), file.begin() + long(at + size)};
        at += size;
    }
    return {};
}

struct Case {
    const char* name;  // AVIF, HEIC or JXL
    uint32_t channels, depth;
    int bits;  // expected bits per sample in the file
    bool icc;  // the source carries an ICC profile
};

// The ICC profile stored in a JPEG XL file, as libjxl reports the original.
std::vector<uint8_t> JxlOriginalIcc(const std::string& file) {
    ::JxlDecoder* dec = JxlDecoderCreate(nullptr);
    std::vector<uint8_t> icc;
    JxlDecoderSubscribeEvents(dec, JXL_DEC_COLOR_ENCODING);
    JxlDecoderSetInput(dec, Bytes(file), file.size());
    JxlDecoderCloseInput(dec);
    size_t size = 0;
    if (JxlDecoderProcessInput(dec) == JXL_DEC_COLOR_ENCODING &&
        JxlDecoderGetICCProfileSize(dec, nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL, &size) == JXL_DEC_SUCCESS) {
        icc.resize(size);
        JxlDecoderGetColorAsICCProfile(dec, nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL, icc.data(), size);
    }
    JxlDecoderDestroy(dec);
    return icc;
}

std::unique_ptr<IImageEncoder> EncoderFor(const std::string& name) {
    if (name == "AVIF") return std::make_unique<HeifEncoder>(HeifEncoder::Kind::Avif);
    if (name == "HEIC") return std::make_unique<HeifEncoder>(HeifEncoder::Kind::Heic);
    return std::make_unique<JxlEncoder>();
}

TEST(ModernCodecs, RoundTripKeepsSizeAlphaDepthAndMetadata) {
    const Case cases[] = {
        {"AVIF", 3, 8, 8, true}, {"AVIF", 4, 8, 8, false}, {"AVIF", 4, 16, 12, true}, {"AVIF", 1, 8, 8, false},
        {"HEIC", 3, 8, 8, true}, {"HEIC", 4, 8, 8, false}, {"HEIC", 3, 16, 10, true}, {"HEIC", 2, 16, 10, false},
        {"JXL", 3, 8, 8, false}, {"JXL", 4, 8, 8, true},   {"JXL", 4, 16, 16, true},  {"JXL", 1, 16, 16, false},
    };
    const std::vector<uint8_t> icc = WideGamutIcc();
    ASSERT_GT(icc.size(), 128u);
    for (const Case& c : cases) {
        const std::string label =
            std::string(c.name) + " " + std::to_string(c.channels) + "ch " + std::to_string(c.depth) + "-bit";
        PixelBuffer source = Gradient(67, 35, c.channels, c.depth);  // odd sides: subsampled chroma must cope
        source.exif = RotatedExif();
        if (c.icc) source.icc = icc;
        std::string file, error;
        EncodeOptions options;
        options.quality = 90;
        ASSERT_TRUE(EncoderFor(c.name)->Encode(source, options, file, nullptr, error)) << label << ": " << error;

        PixelBuffer back;
        if (std::string(c.name) == "JXL") {
            ASSERT_TRUE(JxlDecoder().Decode(Bytes(file), file.size(), back, nullptr, {}, error)) << label << ": " << error;
            EXPECT_EQ(back.significantBits, uint32_t(c.bits)) << label;
            EXPECT_EQ(back.channels, c.channels) << label;  // grey stays grey
            const std::vector<uint8_t> box = JxlBox(file, "Exif");
            ASSERT_GT(box.size(), 4u) << label;
            EXPECT_EQ(OrientationOf({box.begin() + 4, box.end()}), 1) << label;
            if (c.icc) {
                EXPECT_EQ(JxlOriginalIcc(file), source.icc) << label;
            }
        } else {
            const Written w = InspectHeif(file);
            EXPECT_EQ(w.width, source.width) << label;
            EXPECT_EQ(w.height, source.height) << label;
            EXPECT_EQ(w.alpha, source.HasAlpha()) << label;
            EXPECT_EQ(w.bits, c.bits) << label;
            EXPECT_EQ(OrientationOf(w.exif), 1) << label;
            EXPECT_EQ(w.icc, !source.icc.empty()) << label;
            ASSERT_TRUE(HeifDecoder().Decode(Bytes(file), file.size(), back, nullptr, {}, error)) << label << ": " << error;
            if (!source.icc.empty()) {
                EXPECT_EQ(back.icc, source.icc) << label;
            }
        }
        EXPECT_EQ(back.width, source.width) << label;
        EXPECT_EQ(back.height, source.height) << label;
        EXPECT_EQ(back.HasAlpha(), source.HasAlpha()) << label;
        EXPECT_EQ(back.depth, c.depth > 8 ? 16u : 8u) << label;
        // Colours survive (quality 90): compared as 8-bit RGBA, colour weighted by alpha. A lossy
        // JPEG XL made from a wide-gamut profile reads back as sRGB: its numbers differ.
        if (!c.icc || std::string(c.name) != "JXL") {
            EXPECT_LT(MeanDifference(ToRgba(back), ToRgba(source)), 4.0) << label;
        } else {
            EXPECT_TRUE(back.icc.empty()) << label;
        }
    }
}

// Quality maps onto each encoder's own scale as fitted against JPEG (bench/quality-fit.py): the
// fitted points hold, better quality never means a worse setting, and 100 in JPEG XL is lossless.
TEST(ModernCodecs, QualityMapping) {
    const struct {
        int quality;
        float distance;
        int heic, avif;
    } points[] = {{100, 0.0f, 100, 100}, {95, 0.5f, 75, 95}, {90, 0.7f, 65, 89}, {80, 2.0f, 50, 80},
                  {50, 3.5f, 35, 60},    {20, 8.0f, 20, 40}, {1, 25.0f, 5, 10}};
    for (const auto& p : points) {
        EXPECT_NEAR(JxlEncoder::DistanceFor(p.quality), p.distance, 0.01) << p.quality;
        EXPECT_EQ(HeifEncoder::LibheifQuality(HeifEncoder::Kind::Heic, p.quality), p.heic) << p.quality;
        EXPECT_EQ(HeifEncoder::LibheifQuality(HeifEncoder::Kind::Avif, p.quality), p.avif) << p.quality;
    }
    // Full chroma where AVIF's 4:2:0 cannot reach JPEG's look; HEIC keeps 4:2:0 throughout.
    EXPECT_STREQ(HeifEncoder::ChromaFor(HeifEncoder::Kind::Avif, 85), "420");
    EXPECT_STREQ(HeifEncoder::ChromaFor(HeifEncoder::Kind::Avif, 86), "444");
    EXPECT_STREQ(HeifEncoder::ChromaFor(HeifEncoder::Kind::Heic, 100), "420");
    for (int q = 2; q <= 100; ++q) {
        EXPECT_LE(JxlEncoder::DistanceFor(q), JxlEncoder::DistanceFor(q - 1)) << q;
        EXPECT_LE(JxlEncoder::DistanceFor(q), JxlEncoder::kLargestDistance) << q;
        for (auto kind : {HeifEncoder::Kind::Heic, HeifEncoder::Kind::Avif})
            EXPECT_GE(HeifEncoder::LibheifQuality(kind, q), HeifEncoder::LibheifQuality(kind, q - 1)) << q;
    }
    // The lowest qualities are written at libjxl's largest distance, not refused (nor, as once,
    // silently written at the default distance).
    {
        const PixelBuffer photo = Gradient(96, 64, 3, 8);
        std::string atTen, atOne, error;
        EncodeOptions options;
        options.quality = 10;
        ASSERT_TRUE(JxlEncoder().Encode(photo, options, atTen, nullptr, error)) << error;
        options.quality = 1;
        ASSERT_TRUE(JxlEncoder().Encode(photo, options, atOne, nullptr, error)) << error;
        EXPECT_LT(atOne.size(), atTen.size());
    }

    const PixelBuffer source = Gradient(96, 64, 3, 8);
    for (const char* name : {"AVIF", "HEIC", "JXL"}) {
        std::string low, high, error;
        EncodeOptions options;
        options.quality = 20;
        ASSERT_TRUE(EncoderFor(name)->Encode(source, options, low, nullptr, error)) << error;
        options.quality = 95;
        ASSERT_TRUE(EncoderFor(name)->Encode(source, options, high, nullptr, error)) << error;
        EXPECT_LT(low.size(), high.size()) << name;
    }
    std::string lossless, error;
    EncodeOptions options;
    ASSERT_TRUE(JxlEncoder().Encode(source, options, lossless, nullptr, error)) << error;
    PixelBuffer back;
    ASSERT_TRUE(JxlDecoder().Decode(Bytes(lossless), lossless.size(), back, nullptr, {}, error)) << error;
    EXPECT_EQ(back.data, source.data);
}

class Cancelling : public CodecProgress {
public:
    bool Report(const char*, int64_t, int64_t) override { return false; }
};

// Refusals come before any work, with the reason; nothing is appended to the output.
TEST(ModernCodecs, RefusesOverBudgetEmptyAndCancelled) {
    const PixelBuffer source = Gradient(64, 64, 3, 8);
    for (const char* name : {"AVIF", "HEIC", "JXL"}) {
        std::string out, error;
        EncodeOptions options;
        options.maxBytes = 64 * 64;  // far below what any encoder needs
        EXPECT_FALSE(EncoderFor(name)->Encode(source, options, out, nullptr, error)) << name;
        EXPECT_NE(error.find("memory budget"), std::string::npos) << error;
        EXPECT_TRUE(out.empty()) << name;

        Cancelling cancel;
        EXPECT_FALSE(EncoderFor(name)->Encode(source, {}, out, &cancel, error)) << name;
        EXPECT_EQ(error, "cancelled");

        PixelBuffer empty;
        EXPECT_FALSE(EncoderFor(name)->Encode(empty, {}, out, nullptr, error)) << name;
        EXPECT_TRUE(out.empty()) << name;
    }
}

// Lossless JPEG XL needs half as much memory again as lossy: a budget between the two takes
// the lossy encoding and refuses the lossless one before any work.
TEST(ModernCodecs, LosslessJxlIsWeighedApart) {
    const PixelBuffer source = Gradient(64, 64, 3, 8);
    EncodeOptions options;
    options.maxBytes = 64 * 64 * (JxlEncoder::kWorkingBytesPerPixel + JxlEncoder::kLosslessBytesPerPixel) / 2;
    for (const auto& [quality, encodes] : {std::pair{80, true}, std::pair{100, false}}) {
        std::string out, error;
        options.quality = quality;
        EXPECT_EQ(EncoderFor("JXL")->Encode(source, options, out, nullptr, error), encodes) << quality << ": " << error;
        EXPECT_EQ(out.empty(), !encodes) << quality;
    }
}

// JPEG XL reading: probing agrees with decoding, bad data is refused with a reason, a size
// beyond the limits is refused from the header.
TEST(JxlDecoder, ProbesRefusesDamageAndLimits) {
    std::string file, error;
    ASSERT_TRUE(JxlEncoder().Encode(Gradient(40, 30, 4, 8), {}, file, nullptr, error)) << error;
    ProbeResult probe;
    ASSERT_TRUE(JxlDecoder().Probe(Bytes(file), file.size(), probe, error)) << error;
    EXPECT_EQ(probe.width, 40u);
    EXPECT_EQ(probe.height, 30u);

    const struct {
        const char* what;
        std::string bytes;
    } bad[] = {{"empty", ""},
               {"PNG", "\x89PNG\r\n\x1a\n0000000000"},
               {"cut in half", file.substr(0, file.size() / 2)},
               {"signature only", file.substr(0, 2)}};
    for (const auto& b : bad) {
        PixelBuffer out;
        EXPECT_FALSE(JxlDecoder().Decode(Bytes(b.bytes), b.bytes.size(), out, nullptr, {}, error)) << b.what;
        EXPECT_FALSE(error.empty()) << b.what;
    }
    DecodeLimits tight;
    tight.maxPixels = 40 * 29;
    PixelBuffer out;
    EXPECT_FALSE(JxlDecoder().Decode(Bytes(file), file.size(), out, nullptr, tight, error));
    EXPECT_NE(error.find("40x30"), std::string::npos) << error;
}

// A file made by cjxl, when the tool is installed: a different writer's choices (bare
// codestream, its own effort) read to the right size and colours.
TEST(JxlDecoder, ReadsFileMadeByCjxl) {
    if (std::system("command -v cjxl >/dev/null 2>&1") != 0) GTEST_SKIP() << "cjxl is not installed";
    const auto dir = std::filesystem::temp_directory_path() / ("norvale-cjxl-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string ppm = (dir / "in.ppm").string(), jxl = (dir / "out.jxl").string();
    const PixelBuffer source = Gradient(45, 23, 3, 8);
    {
        std::ofstream out(ppm, std::ios::binary);
        out << "P6\n45 23\n255\n";
        out.write(reinterpret_cast<const char*>(source.data.data()), std::streamsize(source.data.size()));
    }
    ASSERT_EQ(std::system(("cjxl -q 90 '" + ppm + "' '" + jxl + "' >/dev/null 2>&1").c_str()), 0);
    const std::string file = ReadFile(jxl);
    std::filesystem::remove_all(dir);
    PixelBuffer back;
    std::string error;
    ASSERT_TRUE(JxlDecoder().Decode(Bytes(file), file.size(), back, nullptr, {}, error)) << error;
    EXPECT_EQ(back.width, 45u);
    EXPECT_EQ(back.height, 23u);
    EXPECT_LT(MeanDifference(ToRgba(back), ToRgba(source)), 4.0);
}

}  // namespace
}  // namespace quill
