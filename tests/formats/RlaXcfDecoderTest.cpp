// RLA and XCF: the two formats this ImageMagick fails on with real files, read by our own code.
#include <gtest/gtest.h>

#include "FormatTestSupport.h"
#include "RlaDecoder.h"
#include "XcfDecoder.h"

namespace quill {
namespace {
using namespace quill::test;

// Views the string's storage as bytes without copying, so the pointer is valid only while `s`
// lives unchanged.
const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// For each file, checks that the buffer holds exactly ByteSize() bytes, that the dimensions match
// the manifest and Probe, and that enough of the picture is opaque. The ASSERTs return from this
// helper, so the first hard failure stops the loop and later files go unchecked.
void ExpectCorpusDecodes(IImageDecoder& decoder, const std::string& ext) {
    NORVALE_SKIP_WITHOUT_CORPUS();
    for (const auto& path : CorpusFiles(ext)) {
        const std::string file = ReadFile(path);
        PixelBuffer image;
        std::string error;
        ASSERT_TRUE(decoder.Decode(Bytes(file), file.size(), image, nullptr, {}, error)) << path << ": " << error;
        ASSERT_EQ(image.data.size(), image.ByteSize());
        const Size size = ManifestSize(ext, path.filename().string());
        EXPECT_EQ(image.width, size.width) << path;
        EXPECT_EQ(image.height, size.height) << path;
        ProbeResult probe;
        ASSERT_TRUE(decoder.Probe(Bytes(file), file.size(), probe, error)) << error;
        EXPECT_EQ(probe.width, image.width);
        EXPECT_EQ(probe.height, image.height);
        // Not a transparent canvas: the layers were drawn.
        const Rgba rgba = ToRgba(image);
        size_t visible = 0;
        // ToRgba output has four bytes per pixel, so alpha sits at 3, 7, 11 and so on. The
        // threshold divides bytes by 40: a 100 x 100 image has 40000 bytes, so more than 1000 of
        // its 10000 pixels must be visible.
        for (size_t i = 3; i < rgba.px.size(); i += 4) visible += rgba.px[i] != 0;
        EXPECT_GT(visible, rgba.px.size() / 40) << path;
    }
}

TEST(RlaDecoder, CorpusFilesDecode) {
    RlaDecoder decoder;
    ExpectCorpusDecodes(decoder, "rla");
}

TEST(XcfDecoder, CorpusFilesDecode) {
    XcfDecoder decoder;
    ExpectCorpusDecodes(decoder, "xcf");
}

// Single-layer files from GIMP 2.8, which ImageMagick still reads: same pixels.
TEST(XcfDecoder, MatchesImageMagickOnOldSingleLayerFiles) {
    NORVALE_SKIP_WITHOUT_CORPUS();
    for (const char* name : {"GIMP.xcf", "simple-rgba-gimp-2.8.10.xcf"}) {
        const std::string file = ReadFile(CorpusDir() / "xcf" / name);
        PixelBuffer image;
        std::string error;
        ASSERT_TRUE(XcfDecoder().Decode(Bytes(file), file.size(), image, nullptr, {}, error)) << error;
        EXPECT_LT(MeanDifference(ToRgba(image), ReadWithMagick(file, "XCF")), 1.0) << name;
    }
}

// Writes a small uncompressed RGB XCF (32-bit offsets) whose layers are single-colour squares.
class XcfBuilder {
public:
    // One square layer: `size` is both width and height. `rgba` is written big-endian, so its
    // bytes reach the file as R, G, B, A.
    struct Layer {
        uint32_t size;
        uint32_t rgba;  // 0xRRGGBBAA
        bool visible = true;
        uint32_t opacity = 255;
        int32_t x = 0, y = 0;
        std::vector<uint32_t> path = {};  // item path; non-empty marks a member of a group
        bool group = false;
        uint32_t claimedSize = 0;  // non-zero: a forged size written in place of `size`
    };

    // `out_` is reset on each call, so one builder makes several files. Offsets are absolute: each
    // table is filled with zeros first and patched once its target's position is known.
    std::string Build(uint32_t w, uint32_t h, const std::vector<Layer>& layers) {
        // Thirteen characters plus the literal's NUL make 14 bytes, so width starts at byte 14 and
        // height at 18, where the forged-size test overwrites them.
        out_ = std::string("gimp xcf file", 14);
        U32(w), U32(h), U32(0);
        U32(17), U32(1), out_.push_back(0);  // no compression
        U32(0), U32(0);
        const size_t table = out_.size();
        // One slot per layer plus a final slot that stays zero and ends the list.
        for (size_t i = 0; i <= layers.size(); ++i) U32(0);
        U32(0);  // no channels
        for (size_t i = 0; i < layers.size(); ++i) {
            Patch(table + 4 * i, uint32_t(out_.size()));
            WriteLayer(layers[i]);
        }
        return out_;
    }

private:
    // Most significant byte first: 0xFF0000FF becomes FF 00 00 FF.
    void U32(uint32_t v) {
        for (int i = 3; i >= 0; --i) out_.push_back(char(v >> (8 * i)));
    }
    void Patch(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out_[at + i] = char(v >> (8 * (3 - i)));
    }
    void WriteLayer(const Layer& l) {
        // A forged claim replaces the dimensions in the layer, hierarchy and level headers only.
        // The tile count below still follows `size`, so a large declared size sits over a tile
        // table for the real pixels.
        const uint32_t claimed = l.claimedSize ? l.claimedSize : l.size;
        U32(claimed), U32(claimed), U32(1);
        U32(2), out_ += std::string("L", 2);
        U32(8), U32(4), U32(l.visible);
        U32(6), U32(4), U32(l.opacity);
        U32(15), U32(8), U32(uint32_t(l.x)), U32(uint32_t(l.y));
        if (l.group) U32(29), U32(0);
        if (!l.path.empty()) {
            U32(30), U32(uint32_t(4 * l.path.size()));
            for (uint32_t p : l.path) U32(p);
        }
        U32(0), U32(0);
        // The hierarchy pointer is patched to point just past these two words; the mask pointer
        // stays 0.
        const size_t pointers = out_.size();
        U32(0), U32(0);  // hierarchy, mask
        Patch(pointers, uint32_t(out_.size()));
        U32(claimed), U32(claimed), U32(4);
        const size_t level = out_.size();
        U32(0), U32(0);
        Patch(level, uint32_t(out_.size()));
        U32(claimed), U32(claimed);
        // Tiles are 64 x 64 with partial tiles at the edges: size 8 needs 1 tile, and size 100
        // needs 2 per row and 4 in all.
        const uint32_t tiles = ((l.size + 63) / 64) * ((l.size + 63) / 64);
        const size_t tileTable = out_.size();
        for (uint32_t t = 0; t <= tiles; ++t) U32(0);
        for (uint32_t t = 0; t < tiles; ++t) {
            Patch(tileTable + 4 * t, uint32_t(out_.size()));
            // Tile t lies in column t % perRow and row t / perRow. For size 100, tile 1 is 100 -
            // 64 = 36 wide, tile 2 is 36 high and tile 3 is 36 x 36.
            const uint32_t tw = std::min(64u, l.size - (t % ((l.size + 63) / 64)) * 64);
            const uint32_t th = std::min(64u, l.size - (t / ((l.size + 63) / 64)) * 64);
            for (uint32_t i = 0; i < tw * th; ++i) U32(l.rgba);
        }
    }
    std::string out_;
};

// The top-left pixel of the decoded composite, as 0xRRGGBBAA.
uint32_t Composite(const std::string& xcf, uint32_t x = 0, uint32_t y = 0) {
    PixelBuffer image;
    std::string error;
    EXPECT_TRUE(XcfDecoder().Decode(Bytes(xcf), xcf.size(), image, nullptr, {}, error)) << error;
    // The EXPECT above has already recorded a failed decode; returning 0 avoids indexing an empty
    // buffer.
    if (image.data.empty()) return 0;
    const uint8_t* p = &image.data[(size_t(y) * image.width + x) * 4];
    return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

TEST(XcfDecoder, CompositesVisibleLayersOnly) {
    XcfBuilder b;
    using L = XcfBuilder::Layer;
    const L red{8, 0xFF0000FF}, blue{8, 0x0000FFFF};
    L hiddenBlue = blue;
    hiddenBlue.visible = false;
    L halfBlue = blue;
    halfBlue.opacity = 128;
    L shiftedBlue = blue;
    shiftedBlue.x = 4;
    L hiddenGroup{8, 0x00FF00FF};
    // Path {0} makes this group the first item, and path {0, 0} puts the visible blue layer inside
    // it, so only the group's flag can hide it.
    hiddenGroup.group = true, hiddenGroup.visible = false, hiddenGroup.path = {0};
    L blueInGroup = blue;
    blueInGroup.path = {0, 0};

    EXPECT_EQ(Composite(b.Build(8, 8, {blue, red})), 0x0000FFFFu) << "the first listed layer is on top";
    EXPECT_EQ(Composite(b.Build(8, 8, {hiddenBlue, red})), 0xFF0000FFu) << "hidden layers are not drawn";
    // Blue at opacity 128 over opaque red: red keeps 255 - 128 = 127 (0x7F), blue gets 128 (0x80),
    // and alpha stays full.
    EXPECT_EQ(Composite(b.Build(8, 8, {halfBlue, red})), 0x7F0080FFu) << "opacity mixes";
    // Shifted 4 right, blue covers columns 4 to 7 and the rest falls off the canvas, so column 0
    // shows red.
    EXPECT_EQ(Composite(b.Build(8, 8, {shiftedBlue, red}), 0, 0), 0xFF0000FFu) << "offsets move layers";
    EXPECT_EQ(Composite(b.Build(8, 8, {shiftedBlue, red}), 4, 0), 0x0000FFFFu);
    EXPECT_EQ(Composite(b.Build(8, 8, {hiddenGroup, blueInGroup, red})), 0xFF0000FFu) << "members of hidden groups stay hidden";
    EXPECT_EQ(Composite(b.Build(8, 8, {hiddenBlue})), 0x00000000u) << "nothing visible: transparent canvas";
    EXPECT_EQ(Composite(b.Build(8, 8, {L{100, 0x00FF00FF}})), 0x00FF00FFu) << "several tiles, clipped to the canvas";
}

TEST(XcfDecoder, RejectsForgedSizesWithoutAllocating) {
    XcfBuilder b;
    std::string huge = b.Build(8, 8, {XcfBuilder::Layer{8, 0xFF0000FF}});
    // Big-endian 0x00080000 is 524288. With the height set the same, the tiny file claims 524288 x
    // 524288 pixels.
    huge.replace(14, 4, std::string("\x00\x08\x00\x00", 4));  // canvas width 524288
    huge.replace(18, 4, std::string("\x00\x08\x00\x00", 4));
    PixelBuffer image;
    std::string error;
    EXPECT_FALSE(XcfDecoder().Decode(Bytes(huge), huge.size(), image, nullptr, {}, error));
    EXPECT_NE(error.find("exceeds the decode limits"), std::string::npos) << error;

    XcfBuilder::Layer forged{8, 0xFF0000FF};
    forged.claimedSize = 400000;  // 40 billion pixels behind a table of one tile
    // Only one tile follows the forged 400000-pixel sides, so the refusal must name the tile
    // table.
    const std::string bigLayer = b.Build(8, 8, {forged});
    EXPECT_FALSE(XcfDecoder().Decode(Bytes(bigLayer), bigLayer.size(), image, nullptr, {}, error));
    EXPECT_NE(error.find("tile table"), std::string::npos) << error;
}

// Layers sharing their pixels make a small file that asks for any amount of compositing.
TEST(XcfDecoder, BoundsTheCompositingWork) {
    XcfBuilder b;
    // Twenty copies of one 8 x 8 layer make 20 x 64 = 1280 pixels of compositing.
    const std::vector<XcfBuilder::Layer> layers(20, XcfBuilder::Layer{8, 0xFF0000FF});
    const std::string xcf = b.Build(8, 8, layers);  // 20 layers of 64 pixels
    DecodeLimits limits;
    limits.maxCompositePixels = 1000;
    PixelBuffer image;
    std::string error;
    EXPECT_FALSE(XcfDecoder().Decode(Bytes(xcf), xcf.size(), image, nullptr, limits, error));
    EXPECT_NE(error.find("XCF layers cover 1280 pixels in all (20 layers), more than the 1000"), std::string::npos) << error;
    // A limit equal to the total is accepted, so the bound is inclusive.
    limits.maxCompositePixels = 1280;
    EXPECT_TRUE(XcfDecoder().Decode(Bytes(xcf), xcf.size(), image, nullptr, limits, error)) << error;
}

// Only what lands on the canvas is decoded: layers and tiles outside it are skipped unread (here
// the data of the last one is cut short), and the compositing bound counts only the canvas.
TEST(XcfDecoder, ReadsOnlyWhatLandsOnTheCanvas) {
    XcfBuilder b;
    using L = XcfBuilder::Layer;
    L beside{64, 0x0000FFFF};
    beside.x = 8;                    // wholly right of the 8 x 8 canvas
    const L large{100, 0x00FF00FF};  // four tiles, one on the canvas
    const struct {
        std::vector<L> layers;
        uint32_t pixel;
    } cases[] = {{{L{8, 0xFF0000FF}, beside}, 0xFF0000FFu}, {{large}, 0x00FF00FFu}};
    for (const auto& c : cases) {
        std::string xcf = b.Build(8, 8, c.layers);
        // Dropping 16 bytes cuts the last tile written: the off-canvas layer's only tile, or the
        // bottom-right 36 x 36 tile of the large layer. Decoding must still succeed, so neither
        // tile is read.
        xcf.resize(xcf.size() - 16);
        DecodeLimits limits;
        // The limit equals the canvas area. The 100 x 100 layer passes only because its clipped 64
        // pixels are what count.
        limits.maxCompositePixels = 64;
        PixelBuffer image;
        std::string error;
        ASSERT_TRUE(XcfDecoder().Decode(Bytes(xcf), xcf.size(), image, nullptr, limits, error)) << error;
        EXPECT_EQ(uint32_t(image.data[0]) << 24 | image.data[1] << 16 | image.data[2] << 8 | image.data[3], c.pixel);
    }
}

}  // namespace
}  // namespace quill
