/*
 * Tests EmfDecoder in two ways: with the real converter on the corpus, and with small shell
 * scripts that play the converter's part. MinimalEmf builds the smallest header Probe accepts,
 * used to check bounds reading and refusals. FakeConverter writes an executable script to the temp
 * directory for the life of the object. Each failing script must end in a refused Decode with a
 * matching error within the time limits. A script that writes an empty SVG must give a successful
 * Decode plus a notice.
 */
#include "EmfDecoder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>

#include "FormatTestSupport.h"

namespace quill {
namespace {
using namespace quill::test;
namespace fs = std::filesystem;

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// The smallest EMF header the decoder accepts: bounds (0,0)-(w,h), then the signature.
std::string MinimalEmf(int32_t w, int32_t h) {
    // The 108 bytes hold record type 1 and record size 108 at 0 and 4, the right and bottom bounds
    // at 16 and 20, and the total size 108 at 48. Left and top stay 0.
    std::string d(108, '\0');
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) d[at + i] = char(v >> (8 * i));
    };
    put(0, 1), put(4, 108), put(16, uint32_t(w)), put(20, uint32_t(h)), put(40, 0x464D4520), put(44, 0x10000), put(48, 108);
    return d;
}

// A stand-in converter: a shell script called like the real one (-i in -o out).
class FakeConverter {
public:
    explicit FakeConverter(const std::string& body)
        : path_(fs::temp_directory_path() / ("quill-fake-emf2svg-" + std::to_string(getpid()))) {
        std::ofstream(path_) << "#!/bin/sh\n" << body << "\n";
        // Owner-only read, write and execute, so the decoder can run the file as a program.
        chmod(path_.c_str(), 0700);
    }
    // Deletes the script when the case ends, including after a failed expectation.
    ~FakeConverter() { fs::remove(path_); }
    std::string Path() const { return path_.string(); }

private:
    fs::path path_;
};

TEST(EmfDecoder, CorpusFilesConvertAndRender) {
    NORVALE_SKIP_WITHOUT_CORPUS();
    EmfDecoder decoder;
    for (const auto& path : CorpusFiles("emf")) {
        const std::string file = ReadFile(path), name = path.filename().string();
        PixelBuffer image;
        std::string error;
        const bool ok = decoder.Decode(Bytes(file), file.size(), image, nullptr, {}, error);
        if (ManifestSaysUndecodable("emf", name)) {
            EXPECT_FALSE(ok) << path;
            EXPECT_NE(error.find("EMF"), std::string::npos) << error;
            continue;
        }
        ASSERT_TRUE(ok) << path << ": " << error;
        // Files the converter cannot draw come out blank, and say so.
        size_t inked = 0;
        // Steps through the data in 4-byte pixels from offset 3, counting pixels whose alpha byte
        // is non-zero.
        for (size_t i = 3; i < image.data.size(); i += 4) inked += image.data[i] != 0;
        // A picture with no inked pixel must come with a notice, and a picture with ink must come
        // without one.
        EXPECT_EQ(inked == 0, !decoder.Notice().empty()) << path;
        if (name == "libemf2svg_test-037.emf") {
            // data.size()/40 bytes is a tenth of the pixels, since each pixel takes 4 bytes.
            EXPECT_GT(inked, image.data.size() / 40) << path;
        }
        // Enterprise Architect sets a window extent and no viewport: drawn, not blank.
        if (name.find("EA-test-file") != std::string::npos) {
            // Dividing by 4 and then 100 asks for more than 1% of the pixels to be inked.
            EXPECT_GT(inked, image.data.size() / 4 / 100) << path;
        }
        ProbeResult probe;
        ASSERT_TRUE(decoder.Probe(Bytes(file), file.size(), probe, error)) << error;
        EXPECT_EQ(probe.width, image.width) << path;
        EXPECT_EQ(probe.height, image.height) << path;
        const Size size = ManifestSize("emf", name);
        if (size.width) {
            EXPECT_EQ(image.width, size.width) << path;
            EXPECT_EQ(image.height, size.height) << path;
        }
        const auto expected = path.parent_path() / "expected" / (path.stem().string() + ".rsvg.png");
        if (fs::exists(expected)) {
            // Rendering must stay within a mean difference of 3 of the stored rsvg rendering, as
            // measured by MeanDifference.
            EXPECT_LT(MeanDifference(ToRgba(image), ReadWithMagick(ReadFile(expected))), 3.0) << path;
        }
    }
}

TEST(EmfDecoder, ProbeReadsBoundsAndRejectsOthers) {
    EmfDecoder decoder;
    ProbeResult probe;
    std::string error;
    const std::string emf = MinimalEmf(563, 422);
    ASSERT_TRUE(decoder.Probe(Bytes(emf), emf.size(), probe, error)) << error;
    EXPECT_EQ(probe.width, 563u);
    EXPECT_EQ(probe.height, 422u);
    const struct {
        const char* name;
        std::string file;
        const char* expected;
    } cases[] = {
        {"WMF-like junk", std::string(200, 'x'), "not an EMF file"},
        {"truncated header", emf.substr(0, 60), "not an EMF file"},
        {"empty bounds", MinimalEmf(0, 10), "no usable size"},
        {"huge bounds", MinimalEmf(1 << 30, 10), "no usable size"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(decoder.Probe(Bytes(c.file), c.file.size(), probe, error)) << c.name;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.name << ": " << error;
    }
}

TEST(EmfDecoder, ConverterFailuresAreContained) {
    const std::string emf = MinimalEmf(10, 10);
    const struct {
        const char* name;
        std::string script;
        const char* expected;
    } cases[] = {
        {"hangs", "sleep 30", "time limit"},
        {"fails", "echo 'unsupported record 99' >&2; exit 1", "unsupported record 99"},
        {"crashes", "kill -SEGV $$", "crashed"},
        {"floods its output", "head -c 80000000 /dev/zero > \"$4\"", "EMF conver"},
        {"writes nothing", "exit 0", "no usable SVG"},
    };
    for (const auto& c : cases) {
        FakeConverter converter(c.script);
        // A 500 ms limit makes the 30-second sleep a time-limit failure. The 15-second check below
        // shows the child was stopped rather than waited out.
        EmfDecoder decoder(converter.Path(), std::chrono::milliseconds(500));
        PixelBuffer image;
        std::string error;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(decoder.Decode(Bytes(emf), emf.size(), image, nullptr, {}, error)) << c.name;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.name << ": " << error;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15)) << c.name;
    }
    FakeConverter blank("echo \"<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>\" > \"$4\"");
    // No time limit is given here, so the decoder's default applies.
    EmfDecoder blankDecoder(blank.Path());
    PixelBuffer blankImage;
    std::string blankError;
    ASSERT_TRUE(blankDecoder.Decode(Bytes(emf), emf.size(), blankImage, nullptr, {}, blankError)) << blankError;
    // An SVG with nothing drawn still decodes, but the notice must report the empty picture.
    EXPECT_NE(blankDecoder.Notice().find("empty picture"), std::string::npos);

    // A converter name that resolves to nothing must fail with "not found" instead of hanging or
    // crashing.
    EmfDecoder missing("quill-no-such-converter");
    PixelBuffer image;
    std::string error;
    EXPECT_FALSE(missing.Decode(Bytes(emf), emf.size(), image, nullptr, {}, error));
    EXPECT_NE(error.find("not found"), std::string::npos) << error;
}

}  // namespace
}  // namespace quill
