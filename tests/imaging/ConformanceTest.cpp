// Every writable format is written from an RGBA and a 16-bit reference image, read back where
// the format is readable, and listed in a table in the test output.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#ifdef HAVE_RSVG
#include <librsvg/rsvg.h>
#endif

#include "QuillImageConvert.h"
#include "TestImages.h"

namespace fs = std::filesystem;
using namespace quill::test;

namespace {

// The writable formats of the output list, in its order.
const std::vector<std::string> kWritable = {
    "JPG", "JPEG", "PNG", "BMP", "TIF", "WEBP", "AAI", "ART", "BRF", "CIN", "DCX", "DDS", "EXR", "FITS",
    "FLIF", "GIF", "HDR", "ICO", "JNG", "JP2", "J2C", "J2K", "MAT", "MIFF", "MNG", "MPC", "MTV", "OTB",
    "PAM", "PBM", "PCX", "PDF", "XPM", "PGM", "PICT", "PNG8", "PNG24", "PNG32", "PNG48", "PNG64", "PNM",
    "PPM", "PSB", "PSD", "PTIF", "SGI", "SUN", "SVG", "TGA", "TIFF", "VICAR", "VIFF", "WBMP", "XBM"};
// Writable but not importable: nothing reads them back.
const std::set<std::string> kWriteOnly = {"BRF", "CIN", "JP2", "MAT", "PBM", "PDF"};

struct Converter {
    IImgConvert* c = CrceateImgConvert();
    ~Converter() { ReleaseImgConvert(c); }
    IImgConvert* operator->() { return c; }
};

std::string Lower(std::string s) {
    for (char& ch : s) ch = char(std::tolower(uint8_t(ch)));
    return s;
}

struct Result {
    std::string written = "-", readBack = "-", note;
};

class Conformance : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = FreshDir("conformance");
        fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
        OnInitMagick(bin.c_str(), (dir_ / "module-image").c_str(), (dir_ / "Errorlog.txt").c_str());
        rgba_ = WritePam(dir_ / "reference-rgba.pam", 96, 64, true, false);
        deep_ = WritePam(dir_ / "reference-16bit.pam", 80, 50, false, true);
    }

    // Writes `source` as `format`; fills the result row; returns the output path or "".
    static std::string Write(const std::string& source, const std::string& format, Result& row) {
        Converter c;
        fs::path out = dir_ / (fs::path(source).stem().string() + "." + Lower(format));
        if (!c->ReadImage(source.c_str())) return row.note = c->GetLastErrorText(), "";
        if (!c->SetFormat(format.c_str()) || !c->SetQuality(90, format.c_str(), 0) || !c->WriteImage(out.c_str()))
            return row.written = "FAIL", row.note = c->GetLastErrorText(), "";
        row.written = "ok";
        return out.string();
    }

    static bool ReadBack(const std::string& path, uint32_t w, uint32_t h, Result& row) {
        Converter c;
        if (!c->ReadImage(path.c_str())) return row.readBack = "FAIL", row.note = c->GetLastErrorText(), false;
        CImgInfo* info = c->GetImageInfo();
        bool same = info->width == w && info->height == h;
        row.readBack = same ? "ok" : "SIZE";
        if (!same) row.note = std::to_string(info->width) + "x" + std::to_string(info->height);
        return same;
    }

    static inline fs::path dir_;
    static inline std::string rgba_, deep_;
};

void PrintTable(const std::vector<std::pair<std::string, std::pair<Result, Result>>>& rows) {
    std::ostringstream t;
    t << "\nformat  | RGBA write/read | 16-bit write/read | notes\n";
    for (const auto& [format, r] : rows) {
        t << std::left << std::setw(8) << format << "| " << std::setw(5) << r.first.written << " / " << std::setw(7)
          << r.first.readBack << " | " << std::setw(5) << r.second.written << " / " << std::setw(9) << r.second.readBack
          << " | " << r.first.note << (r.second.note.empty() ? "" : " ; " + r.second.note) << "\n";
    }
    std::cout << t.str();
}

}  // namespace

TEST_F(Conformance, EveryWritableFormatIsWrittenAndReadBack) {
    ASSERT_EQ(kWritable.size(), 54u);
    std::vector<std::pair<std::string, std::pair<Result, Result>>> rows;
    for (const std::string& format : kWritable) {
        Result a, b;
        std::string outA = Write(rgba_, format, a), outB = Write(deep_, format, b);
        bool readable = !kWriteOnly.count(format);
        if (readable && !outA.empty()) ReadBack(outA, 96, 64, a);
        if (readable && !outB.empty()) ReadBack(outB, 80, 50, b);
        rows.push_back({format, {a, b}});
        EXPECT_EQ(a.written, "ok") << format << ": " << a.note;
        EXPECT_EQ(b.written, "ok") << format << ": " << b.note;
        if (readable) {
            EXPECT_EQ(a.readBack, "ok") << format << ": " << a.note;
            EXPECT_EQ(b.readBack, "ok") << format << ": " << b.note;
        }
    }
    PrintTable(rows);
}

// Colour type and bit depth from the IHDR chunk of the written PNG flavours.
TEST_F(Conformance, PngFlavoursHaveTheirBitDepthAndAlpha) {
    struct Case { const char* format; int depth; int colourType; } cases[] = {
        {"PNG8", 8, 3}, {"PNG24", 8, 2}, {"PNG32", 8, 6}, {"PNG48", 16, 2}, {"PNG64", 16, 6}};
    for (const auto& k : cases) {
        Result row;
        std::string path = Write(rgba_, k.format, row);
        ASSERT_FALSE(path.empty()) << k.format << ": " << row.note;
        std::string png = ReadAll(path);
        ASSERT_GT(png.size(), 26u);
        EXPECT_EQ(uint8_t(png[24]), k.depth) << k.format;
        EXPECT_EQ(uint8_t(png[25]), k.colourType) << k.format;
    }
}

TEST_F(Conformance, PdfOpensInPopplerAndShowsTheImage) {
    Result row;
    std::string pdf = Write(rgba_, "PDF", row);
    ASSERT_FALSE(pdf.empty()) << row.note;
    if (std::system("command -v pdfinfo >/dev/null && command -v pdftoppm >/dev/null") != 0)
        GTEST_SKIP() << "poppler-utils not installed";
    std::string info = dir_ / "pdfinfo.txt";
    ASSERT_EQ(std::system(("pdfinfo '" + pdf + "' > '" + info + "' 2>&1").c_str()), 0) << ReadAll(info);
    EXPECT_NE(ReadAll(info).find("Pages:           1\n"), std::string::npos) << ReadAll(info);
    EXPECT_NE(ReadAll(info).find("Page size:       96 x 64 pts"), std::string::npos) << ReadAll(info);
    std::string ppm = (dir_ / "pdfpage").string();
    ASSERT_EQ(std::system(("pdftoppm -r 72 -singlefile '" + pdf + "' '" + ppm + "' 2>&1").c_str()), 0);
    std::string page = ReadAll(ppm + ".ppm");
    ASSERT_GT(page.size(), 96u * 64 * 3);
    // The reference's red gradient reaches full red at the right edge; a blank page is white.
    const uint8_t* pixels = reinterpret_cast<const uint8_t*>(page.data() + page.size() - 96 * 64 * 3);
    const uint8_t* bottomRight = pixels + (63 * 96 + 95) * 3;
    EXPECT_GT(bottomRight[0], 150) << "red gradient reaches the right edge";
    EXPECT_LT(bottomRight[0] + bottomRight[1] + bottomRight[2], 3 * 250) << "page is blank";
}

#ifdef HAVE_RSVG
TEST_F(Conformance, SvgRendersInLibrsvgAtThePixelSize) {
    Result row;
    std::string svg = Write(rgba_, "SVG", row);
    ASSERT_FALSE(svg.empty()) << row.note;
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_file(svg.c_str(), &error);
    ASSERT_NE(handle, nullptr) << (error ? error->message : "");
    double w = 0, h = 0;
    ASSERT_TRUE(rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h));
    EXPECT_EQ(w, 96);
    EXPECT_EQ(h, 64);
    GdkPixbuf* pixbuf = rsvg_handle_get_pixbuf(handle);
    ASSERT_NE(pixbuf, nullptr);
    const guchar* px = gdk_pixbuf_get_pixels(pixbuf);
    int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* corner = px + 63 * stride + 95 * gdk_pixbuf_get_n_channels(pixbuf);
    EXPECT_GT(corner[0], 150) << "embedded image not drawn";
    g_object_unref(pixbuf);
    g_object_unref(handle);
}
#endif

TEST_F(Conformance, MatFileHoldsUint8Planes) {
    Result row;
    std::string mat = Write(rgba_, "MAT", row);
    ASSERT_FALSE(mat.empty()) << row.note;
    std::string bytes = ReadAll(mat);
    ASSERT_GT(bytes.size(), 128u + 96 * 64 * 3);
    EXPECT_EQ(bytes.substr(0, 10), "MATLAB 5.0");
    EXPECT_EQ(bytes.substr(126, 2), "IM");
    auto u32 = [&](size_t at) { uint32_t v; std::memcpy(&v, bytes.data() + at, 4); return v; };
    EXPECT_EQ(u32(128), 14u);            // miMATRIX
    EXPECT_EQ(u32(136 + 8) & 0xFF, 9u);  // mxUINT8_CLASS
    EXPECT_EQ(u32(152 + 8), 64u);        // rows
    EXPECT_EQ(u32(152 + 12), 96u);       // columns
    EXPECT_EQ(u32(152 + 16), 3u);        // planes
}

TEST_F(Conformance, IconIsFittedInto256KeepingTheAspectRatio) {
    std::string big = WritePam(dir_ / "wide.pam", 600, 300, true, false);
    Converter c;
    fs::path out = dir_ / "wide.ico";
    ASSERT_TRUE(c->ReadImage(big.c_str()));
    ASSERT_TRUE(c->SetFormat("ICO"));
    ASSERT_TRUE(c->WriteImage(out.c_str())) << c->GetLastErrorText();
    Converter back;
    ASSERT_TRUE(back->ReadImage(out.c_str())) << back->GetLastErrorText();
    EXPECT_EQ(back->GetImageInfo()->width, 256u);
    EXPECT_EQ(back->GetImageInfo()->height, 128u);
}

TEST_F(Conformance, QualityTouchesLossyFormatsOnlyAndDensityIsWritten) {
    auto write = [&](const char* format, int quality, double dpi, const std::string& name) {
        Converter c;
        fs::path out = dir_ / name;
        EXPECT_TRUE(c->ReadImage(rgba_.c_str()) && c->SetFormat(format) && c->SetQuality(quality, format, 0) &&
                    c->SetDensity(dpi, 1) && c->WriteImage(out.c_str()))
            << c->GetLastErrorText();
        return ReadAll(out);
    };
    EXPECT_LT(write("JPG", 30, -1, "q30.jpg").size(), write("JPG", 95, -1, "q95.jpg").size());
    EXPECT_EQ(write("PNG", 30, -1, "q30.png"), write("PNG", 95, -1, "q95.png"));

    std::string png = write("PNG", 100, 300, "dpi.png");
    size_t phys = png.find("pHYs");
    ASSERT_NE(phys, std::string::npos);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(png.data() + phys + 4);
    EXPECT_EQ(uint32_t(p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]), 11811u) << "300 ppi in pixels per metre";
    std::string jpg = write("JPG", 90, 300, "dpi.jpg");
    ASSERT_EQ(jpg.substr(6, 5), std::string("JFIF\0", 5));
    EXPECT_EQ(uint8_t(jpg[13]), 1) << "units: pixels per inch";
    EXPECT_EQ(uint8_t(jpg[14]) << 8 | uint8_t(jpg[15]), 300);
}
