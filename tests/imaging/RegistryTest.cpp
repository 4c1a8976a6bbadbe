// The codec registry: own decoders by signature or extension, unwrappers re-dispatched by
// content with bounded nesting, and output formats served only by registered encoders.
#include <gtest/gtest.h>

#include "CodecRegistry.h"
#include "ImgConvert.h"
#include "TestImages.h"

namespace fs = std::filesystem;
using namespace quill;

namespace {

// "TSTI", width byte, height byte, then grey samples.
class TinyDecoder : public IImageDecoder {
public:
    // Probe needs six bytes: the four-byte signature plus one width byte and one height byte. The
    // comma expression sets `error` and returns false in one statement.
    bool Probe(const uint8_t* data, size_t size, ProbeResult& out, std::string& error) override {
        if (size < 6 || std::string(reinterpret_cast<const char*>(data), 4) != "TSTI") return error = "not TSTI", false;
        // Width and height come from single bytes, so a Tiny image is at most 255 × 255.
        out = {data[4], data[5]};
        return true;
    }
    // Decode probes again for the size, then copies the grey samples that follow the six header
    // bytes.
    bool Decode(const uint8_t* data, size_t size, PixelBuffer& out, CodecProgress* progress, const DecodeLimits&,
                std::string& error) override {
        ProbeResult probe;
        if (!Probe(data, size, probe, error)) return false;
        out.width = probe.width, out.height = probe.height, out.channels = 1, out.depth = 8;
        // Tiny(7, 5) is 6 + 35 = 41 bytes. One byte fewer fails here as "truncated".
        if (size < 6 + out.ByteSize()) return error = "truncated", false;
        out.data.assign(data + 6, data + 6 + out.ByteSize());
        // Progress is optional. A Report that returns false turns into a "cancelled" failure.
        return !progress || progress->Report("Load/Tiny", 1, 1) || (error = "cancelled", false);
    }
};

// "WRAP" then the inner file; the inner extension hint is "tsti".
class TinyUnwrapper : public IImageUnwrapper {
public:
    // Unwrap drops the first four bytes without looking at them, because the registry only calls
    // it after the "WRAP" signature matched. The "tsti" hint is the extension given to the inner
    // content.
    bool Unwrap(const uint8_t* data, size_t size, std::string& out, std::string& hint, std::string& error) override {
        if (size < 4) return error = "short", false;
        out.assign(reinterpret_cast<const char*>(data) + 4, size - 4);
        hint = "tsti";
        return true;
    }
};

// Builds a complete Tiny file in which every sample has the same value. `w * h` is computed as
// int, so 255 × 255 cannot overflow.
std::string Tiny(uint8_t w, uint8_t h) { return "TSTI" + std::string{char(w), char(h)} + std::string(w * h, '\x80'); }

class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::FreshDir("registry");
        // Each entry gives a format name, its extensions, signatures at byte offsets, and a
        // factory that makes a fresh coder.
        registry_.AddDecoder("TINY", {"tsti"}, {{0, "TSTI"}}, [] { return std::make_unique<TinyDecoder>(); });
        registry_.AddUnwrapper("WRAP", {"wrap"}, {{0, "WRAP"}}, [] { return std::make_unique<TinyUnwrapper>(); });
    }
    std::string Make(const std::string& name, const std::string& bytes) {
        // The temporary ofstream closes at the end of the statement, so the file is complete
        // before its path is returned.
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return (dir_ / name).string();
    }
    fs::path dir_;
    CodecRegistry registry_;
};

}  // namespace

// The same Tiny bytes are saved under a matching extension, another format's extension and no
// extension. Each must be read as TINY and then written as PNG.
TEST_F(Registry, OwnDecoderServesItsSignatureUnderAnyName) {
    for (const char* name : {"a.tsti", "misnamed.png", "noext"}) {
        ImgConvert c(registry_);
        ASSERT_TRUE(c.ReadImage(Make(name, Tiny(7, 5)).c_str())) << name << ": " << c.GetLastErrorText();
        EXPECT_EQ(c.GetImageInfo()->width, 7u);
        EXPECT_EQ(c.GetImageInfo()->height, 5u);
        EXPECT_STREQ(c.GetImageInfo()->format, "TINY");
        ASSERT_TRUE(c.SetFormat("PNG") && c.WriteImage((dir_ / (std::string(name) + ".out")).c_str()));
    }
}

TEST_F(Registry, UnwrappedContentIsDispatchedAgainAndNestingIsBounded) {
    ImgConvert c(registry_);
    // One wrapper level is unwrapped and the inner bytes are dispatched again, reaching the Tiny
    // decoder.
    ASSERT_TRUE(c.ReadImage(Make("one.wrap", "WRAP" + Tiny(3, 4)).c_str())) << c.GetLastErrorText();
    EXPECT_EQ(c.GetImageInfo()->height, 4u);
    CImgInfo info{};
    // ProbeImage must also see through the wrapper and report the inner width.
    c.ProbeImage(&info, (dir_ / "one.wrap").c_str(), 0, 0);
    EXPECT_EQ(info.width, 3u);
    EXPECT_EQ(info.failed, 0);

    std::string deep = Tiny(3, 4);
    // Six nested wrappers exceed the nesting bound. The read fails with a "nested" error instead
    // of recursing.
    for (int i = 0; i < 6; ++i) deep = "WRAP" + deep;
    EXPECT_FALSE(c.ReadImage(Make("deep.wrap", deep).c_str()));
    EXPECT_NE(std::string(c.GetLastErrorText()).find("nested"), std::string::npos) << c.GetLastErrorText();
}

TEST_F(Registry, ExtensionMatchNeedsAPassingProbeAndContentNeverPicksAnotherReader) {
    // A PAM named .tsti: the decoder's probe refuses it, and ImageMagick is not asked to guess
    // (its guess could be a coder that reads other files). A signature of a format of its own
    // (PNG here) is still read as that format.
    std::string pam = test::WritePam(dir_ / "real.pam", 9, 4, false, false);
    // The PAM content now carries the Tiny extension but not its signature.
    fs::copy_file(pam, dir_ / "pam-named.tsti");
    ImgConvert c(registry_);
    EXPECT_FALSE(c.ReadImage((dir_ / "pam-named.tsti").c_str()));
    // The error is prefixed with "TINY: ", showing the failure came from that decoder's probe.
    EXPECT_NE(std::string(c.GetLastErrorText()).find("TINY: "), std::string::npos) << c.GetLastErrorText();
    ASSERT_TRUE(c.ReadImage(pam.c_str()) && c.SetFormat("PNG") && c.WriteImage((dir_ / "real.png").c_str()));
    fs::copy_file(dir_ / "real.png", dir_ / "png-named.tsti");
    // PNG bytes under a .tsti name are still read, because the PNG signature selects PNG before
    // the extension is considered.
    EXPECT_TRUE(c.ReadImage((dir_ / "png-named.tsti").c_str())) << c.GetLastErrorText();
    EXPECT_EQ(c.GetImageInfo()->width, 9u);
}

TEST_F(Registry, OwnOutputFormatsComeOnlyFromRegisteredEncoders) {
    // `registry_` holds only the Tiny decoder and the wrapper.
    ImgConvert bare(registry_);  // a registry without the PDF writer
    ASSERT_TRUE(bare.ReadImage(Make("x.tsti", Tiny(8, 8)).c_str()));
    // SetFormat accepts PDF. Availability is checked only when writing.
    ASSERT_TRUE(bare.SetFormat("PDF"));
    EXPECT_FALSE(bare.WriteImage((dir_ / "x.pdf").c_str()));
    EXPECT_NE(std::string(bare.GetLastErrorText()).find("PDF output is not available"), std::string::npos);
    // A failed write must not leave a partial output file.
    EXPECT_FALSE(fs::exists(dir_ / "x.pdf"));

    // The built-in registry is the one that supplies these encoders.
    EXPECT_TRUE(CodecRegistry::Builtin().HasEncoder("PDF"));
    EXPECT_TRUE(CodecRegistry::Builtin().HasEncoder("SVG"));
    EXPECT_TRUE(CodecRegistry::Builtin().HasEncoder("MAT"));
}
