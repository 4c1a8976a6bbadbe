/*
 * Checks that the SVG decoder renders pictures at the right size, refuses unusable sizes and
 * broken XML, and draws inline data images but nothing from files or the network. It also checks
 * that pictures whose filter work would be too large are refused before rendering. Small helpers
 * build the test pictures as strings: ImageSvg wraps one image reference, Filtered wraps shapes
 * around a filter with id 'b', and Repeat multiplies markup. Decode runs a fresh SvgDecoder with
 * default or given limits. EstimateSvgFilterWork is called directly to check how filter
 * applications are counted.
 */
#include "SvgDecoder.h"
#include "SvgFilterWork.h"

#include <gtest/gtest.h>

#include <fstream>

#include "FormatTestSupport.h"

namespace quill {
namespace {
using namespace quill::test;

// Base64 text of a PNG, which the inline-image test expects to turn all 64 pixels of the 8 x 8
// canvas red.
const char kRedPng[] = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC";

bool Decode(const std::string& svg, PixelBuffer& image, std::string& error, const DecodeLimits& limits = {}) {
    return SvgDecoder().Decode(reinterpret_cast<const uint8_t*>(svg.data()), svg.size(), image, nullptr, limits, error);
}

// The href goes in unescaped between single quotes, so it must not contain one.
// preserveAspectRatio='none' stretches the image over the whole canvas.
std::string ImageSvg(const std::string& href) {
    return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='8' height='8'>"
           "<image width='8' height='8' preserveAspectRatio='none' xlink:href='" +
        href + "'/></svg>";
}

// Counts pixels with strong red, little green and high alpha, four bytes per pixel; blue is not
// checked.
size_t RedPixels(const PixelBuffer& image) {
    size_t n = 0;
    for (size_t i = 0; i < image.data.size(); i += 4)
        n += image.data[i] > 200 && image.data[i + 1] < 50 && image.data[i + 3] > 200;
    return n;
}

TEST(SvgDecoder, CorpusFilesRenderAtTheirOwnSize) {
    NORVALE_SKIP_WITHOUT_CORPUS();
    for (const auto& path : CorpusFiles("svg")) {
        PixelBuffer image;
        std::string error;
        ASSERT_TRUE(Decode(ReadFile(path), image, error)) << path << ": " << error;
        const Size size = ManifestSize("svg", path.filename().string());
        EXPECT_EQ(image.width, size.width) << path;
        EXPECT_EQ(image.height, size.height) << path;
        EXPECT_EQ(image.channels, 4u);
    }
}

TEST(SvgDecoder, SizesPicturesWithoutUsableSize) {
    // The viewBox alone gives 50 x 20. No size gives kDefaultSide. At 96 dpi, 1in is 96 and 0.5in
    // is 48. The huge 2:1 size shrinks so its long side is kMaxSide.
    const struct {
        const char* name;
        std::string svg;
        uint32_t width, height;
    } cases[] = {
        {"viewBox only", "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 50 20'/>", 50, 20},
        {"no size at all", "<svg xmlns='http://www.w3.org/2000/svg'/>", SvgDecoder::kDefaultSide, SvgDecoder::kDefaultSide},
        {"physical units at 96 dpi", "<svg xmlns='http://www.w3.org/2000/svg' width='1in' height='0.5in'/>", 96, 48},
        {"huge size scaled down", "<svg xmlns='http://www.w3.org/2000/svg' width='1000000' height='500000'/>",
         SvgDecoder::kMaxSide, SvgDecoder::kMaxSide / 2},
    };
    for (const auto& c : cases) {
        PixelBuffer image;
        std::string error;
        ASSERT_TRUE(Decode(c.svg, image, error)) << c.name << ": " << error;
        EXPECT_EQ(image.width, c.width) << c.name;
        EXPECT_EQ(image.height, c.height) << c.name;
    }
    // The 1000 x 1000 picture is scaled down to fit maxPixels rather than refused.
    DecodeLimits small;
    small.maxPixels = 100 * 100;
    PixelBuffer image;
    std::string error;
    ASSERT_TRUE(Decode("<svg xmlns='http://www.w3.org/2000/svg' width='1000' height='1000'/>", image, error, small)) << error;
    EXPECT_LE(uint64_t(image.width) * image.height, small.maxPixels);
}

// A stated size that is zero or negative is an error, not a cue to render at a default size.
TEST(SvgDecoder, RefusesStatedSizesThatAreNotPositive) {
    // The last case shows that a valid viewBox does not rescue a negative stated width.
    for (const char* size : {"width='-5' height='10'", "width='10' height='0'", "width='-5' viewBox='0 0 10 10'"}) {
        PixelBuffer image;
        std::string error;
        EXPECT_FALSE(Decode(std::string("<svg xmlns='http://www.w3.org/2000/svg' ") + size + "/>", image, error)) << size;
        EXPECT_NE(error.find("invalid size"), std::string::npos) << size << ": " << error;
    }
}

// A picture may embed data: images, but must not read files of this machine or the network.
TEST(SvgDecoder, LoadsNothingFromOutsideThePicture) {
    PixelBuffer image;
    std::string error;
    ASSERT_TRUE(Decode(ImageSvg(std::string("data:image/png;base64,") + kRedPng), image, error)) << error;
    EXPECT_EQ(RedPixels(image), 64u) << "inline images must work";

    // The block closes the stream, so the PNG is flushed to disk before any render tries to load
    // it.
    const auto file = std::filesystem::temp_directory_path() / "quill-svg-test-red.png";
    {
        std::ofstream f(file, std::ios::binary);
        f << DecodeBase64(kRedPng);
    }
    // Any failure to load an external image leaves the canvas empty (or the render fails).
    for (const std::string& href :
         {"file://" + file.string(), file.string(), std::string("http://127.0.0.1:9/red.png"), std::string("red.png")}) {
        // Each href is a file URL, an absolute path, a loopback HTTP address or a relative name.
        // The render may fail or succeed, but it must never show the file's red.
        PixelBuffer out;
        if (Decode(ImageSvg(href), out, error)) {
            EXPECT_EQ(RedPixels(out), 0u) << href;
        }
    }
    // XInclude asks to paste a local file's text into the picture; if rendering succeeds, no pixel
    // may carry any alpha.
    const std::string xinclude =
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xi='http://www.w3.org/2001/XInclude' width='8' height='8'>"
        "<text y='8'><xi:include href='/etc/hostname' parse='text'/></text></svg>";
    PixelBuffer out;
    if (Decode(xinclude, out, error)) {
        size_t inked = 0;
        for (size_t i = 3; i < out.data.size(); i += 4) inked += out.data[i] != 0;
        EXPECT_EQ(inked, 0u) << "text from a local file was drawn";
    }
    std::filesystem::remove(file);
}

// An empty string, plain text and an unclosed element must each fail with an error that mentions
// SVG.
TEST(SvgDecoder, RejectsBrokenInput) {
    const struct {
        const char* name;
        std::string svg;
    } cases[] = {{"empty", ""}, {"not XML", "hello"}, {"unclosed", "<svg xmlns='http://www.w3.org/2000/svg'><g>"}};
    for (const auto& c : cases) {
        PixelBuffer image;
        std::string error;
        EXPECT_FALSE(Decode(c.svg, image, error)) << c.name;
        EXPECT_NE(error.find("SVG"), std::string::npos) << c.name << ": " << error;
    }
}

std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// A square picture with filter 'b' made of `primitives`.
std::string Filtered(int side, const std::string& primitives, const std::string& body, const std::string& prolog = "") {
    // The prolog comes before the root so a DOCTYPE with entities can be declared; `side` sets
    // both width and height.
    const std::string n = std::to_string(side);
    return prolog + "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='" + n +
        "' height='" + n + "'><defs><filter id='b'>" + primitives + "</filter></defs>" + body + "</svg>";
}

const std::string kBlur = "<feGaussianBlur stdDeviation='3'/>";
const std::string kBlurred = "<rect width='50' height='50' filter='url(#b)'/>";

// Every way an element gets a filter counts, each drawing of it once: instances, lists, entities.
TEST(SvgFilterWork, CountsEveryApplication) {
    // A filter list counts every entry, CSS functions too, so 'url(#b) url(#b) blur(2)' counts 3.
    // Three uses of a two-rect group count 6, and the entity 'ten' expands to ten rects.
    // Definitions count only when drawn, so 'use of a use' counts 2 and unused ones count 0. The
    // marker's single middle vertex may be counted up to 7 times. Each entry into the a/c cycle
    // draws a's rect once, giving 2.
    const struct {
        const char* name;
        std::string svg;
        double least, most;  // the same but where the estimate errs high
    } cases[] = {
        {"attribute", Filtered(64, kBlur, kBlurred), 1, 1},
        {"style attribute", Filtered(64, kBlur, "<rect width='5' height='5' style='fill:red; filter : url(#b)'/>"), 1, 1},
        {"stylesheet class",
         Filtered(64, kBlur, "<style>/* x */ @media all { g .f, circle { filter: url(\"#b\") } }</style><rect class='a f'/>"), 1,
         1},
        {"list with functions", Filtered(64, kBlur, "<rect filter='url(#b) url(#b) blur(2)'/>"), 3, 3},
        {"group drawn by three uses",
         Filtered(64, kBlur, "<defs><g id='g'>" + kBlurred + kBlurred + "</g></defs>" + Repeat("<use href='#g'/>", 3)), 6, 6},
        {"use of a use",
         Filtered(64, kBlur,
                  "<defs><g id='g'>" + kBlurred + "</g><use id='u' xlink:href='#g'/></defs><use href='#u'/><use href='#u'/>"),
         2, 2},
        {"symbol", Filtered(64, kBlur, "<symbol id='s' viewBox='0 0 5 5'>" + kBlurred + "</symbol><use href='#s'/>"), 1, 1},
        {"entity of entities",
         Filtered(64, kBlur, "&ten;",
                  "<!DOCTYPE svg [<!ENTITY one \"" + kBlurred + "\"><!ENTITY ten \"" + Repeat("&one;", 10) + "\">]>"),
         10, 10},
        {"marker at every vertex",
         Filtered(64, kBlur, "<marker id='m'>" + kBlurred + "</marker><path marker-mid='url(#m)' d='M9 9L2 2L3 3'/>"), 1, 7},
        {"filtered pattern per shape",
         Filtered(64, kBlur, "<pattern id='p'>" + kBlurred + "</pattern><g fill='url(#p)'><rect/><circle/></g>"), 2, 2},
        {"cycle of uses entered at either end",
         Filtered(64, kBlur,
                  "<defs><g id='a'>" + kBlurred + "<use href='#c'/></g><g id='c'><use href='#a'/></g></defs>" +
                      "<use href='#a'/><use href='#c'/>"),
         2, 2},
        {"unused or missing filters", Filtered(64, kBlur, "<defs>" + kBlurred + "</defs><rect filter='url(#none)'/>"), 0, 0},
    };
    for (const auto& c : cases) {
        const auto work = EstimateSvgFilterWork(reinterpret_cast<const uint8_t*>(c.svg.data()), c.svg.size(), 64, 64, 1);
        // An empty result means the markup could not be parsed for an estimate.
        ASSERT_TRUE(work) << c.name;
        EXPECT_GE(work->applications, c.least) << c.name;
        EXPECT_LE(work->applications, c.most) << c.name;
        EXPECT_FALSE(work->tooDeep) << c.name;
    }
    // The unclosed group gives no estimate at all.
    const std::string broken = "<svg><filter id='f'/><g>";
    EXPECT_FALSE(EstimateSvgFilterWork(reinterpret_cast<const uint8_t*>(broken.data()), broken.size(), 64, 64, 1));
}

// Small files that would keep the renderer busy for minutes are refused before it starts, with
// the work and the limit; ordinary filtered drawings and large plain ones still render.
TEST(SvgDecoder, RefusesFilterWorkOverTheLimit) {
    const std::string turbulent = "<feTurbulence baseFrequency='0.01' numOctaves='40'/>";
    const std::string big = "<rect width='4000' height='4000' filter='url(#b)'/>";
    // Six hundred uses, each referring to the previous one, and the first to the group: a depth
    // above the 512 named in the refusal.
    std::string chain = "<use id='u0' href='#g'/>";
    for (int i = 1; i < 600; ++i) chain += "<use id='u" + std::to_string(i) + "' href='#u" + std::to_string(i - 1) + "'/>";
    // Each group draws the one below twice, and the bottom one the top: a cycle with 2^60 paths.
    std::string fan = "<g id='g0'>" + kBlurred + "<use href='#g60'/></g>";
    for (int i = 1; i <= 60; ++i)
        fan += "<g id='g" + std::to_string(i) + "'>" + Repeat("<use href='#g" + std::to_string(i - 1) + "'/>", 2) + "</g>";
    // Each refusal must name the counted work. 'uses of uses' counts 200 because h draws g's two
    // rects 10 times and is itself used 10 times; the stylesheet rule matches 40 rects. Radius 1
    // under scale(40) is refused like radius 40, so the transform scales the radius that is
    // weighed. The stated limit 2147483648 is 2^31.
    const struct {
        const char* name;
        std::string svg;
        const char* reason;
    } refused[] = {
        {"200 blurred turbulences", Filtered(4000, turbulent + "<feGaussianBlur stdDeviation='300'/>", Repeat(big, 200)),
         "(200 filter applications on a 4000x4000 canvas), more than the 2147483648 this program renders"},
        {"one turbulence of 40 octaves", Filtered(4000, turbulent, big), "(1 filter application on"},
        {"uses of uses",
         Filtered(4000, kBlur,
                  "<defs><g id='g'>" + Repeat(big, 2) + "</g><g id='h'>" + Repeat("<use href='#g'/>", 10) + "</g></defs>" +
                      Repeat("<use xlink:href='#h'/>", 10)),
         "(200 filter applications"},
        {"stylesheet", Filtered(4000, kBlur, "<style>rect { filter: url(#b) }</style>" + Repeat("<rect/>", 40)),
         "(40 filter applications"},
        {"wide morphology", Filtered(4000, "<feMorphology radius='40'/>", big), "(1 filter application"},
        {"morphology scaled up", Filtered(4000, "<feMorphology radius='1'/>", "<g transform='scale(40)'>" + big + "</g>"),
         "(1 filter application"},
        {"references nested too deep",
         Filtered(400, kBlur, "<defs><g id='g'>" + kBlurred + "</g>" + chain + "</defs><use href='#u599'/>"),
         "nest more than 512 levels deep"},
        {"cycle with many paths", Filtered(400, kBlur, "<defs>" + fan + "</defs><use href='#g60'/>"), "too complex"},
    };
    for (const auto& c : refused) {
        PixelBuffer image;
        std::string error;
        EXPECT_FALSE(Decode(c.svg, image, error)) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }

    // Drop shadow: the blurred alpha is offset, and the original is merged on top.
    const std::string shadow = "<feGaussianBlur in='SourceAlpha' stdDeviation='8'/><feOffset dx='4' dy='4'/>"
                               "<feMerge><feMergeNode/><feMergeNode in='SourceGraphic'/></feMerge>";
    // These must still render: 20 shadowed circles, 500 patterned paths with markers under an
    // empty filter, and 20 rects with radius-2 morphology.
    const struct {
        const char* name;
        std::string svg;
        uint32_t side;
    } rendered[] = {
        {"20 icons with a drop shadow",
         Filtered(1024, shadow, Repeat("<circle cx='512' cy='512' r='400' fill='teal' filter='url(#b)'/>", 20)), 1024},
        {"plain shapes, patterns and markers",
         Filtered(4000, "",
                  "<pattern id='p' width='8' height='8'><rect width='4' height='4'/></pattern><marker id='m'><circle r='2'/>"
                  "</marker>" +
                      Repeat("<path fill='url(#p)' marker-mid='url(#m)' d='M0 0L40 40L0 40z'/>", 500)),
         4000},
        {"morphology of a small radius", Filtered(1024, "<feMorphology radius='2'/>", Repeat(kBlurred, 20)), 1024},
    };
    for (const auto& c : rendered) {
        PixelBuffer image;
        std::string error;
        ASSERT_TRUE(Decode(c.svg, image, error)) << c.name << ": " << error;
        EXPECT_EQ(image.width, c.side) << c.name;
    }
}

}  // namespace
}  // namespace quill
