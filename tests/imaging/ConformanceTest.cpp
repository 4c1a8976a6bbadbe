// Every writable format is written from an RGBA and a 16-bit reference image, read back where
// the format is readable, and listed in a table in the test output. The public test files of
// each format are converted to PNG and checked against what their authors document.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include <fitsio.h>

#ifdef HAVE_RSVG
#include <librsvg/rsvg.h>
#endif

#include "QuillImageConvert.h"
#include "RgbaImage.h"
#include "SampleFolders.h"
#include "TestImages.h"

namespace fs = std::filesystem;
using namespace quill::test;

namespace {

// The writable formats of the output list, in its order.
const std::vector<std::string> kWritable = {
    "JPG",  "JPEG", "PNG",  "BMP", "TIF", "WEBP", "AAI",  "ART",  "BRF",   "CIN",   "DCX",   "DDS",   "EXR", "FITS",
    "FLIF", "GIF",  "HDR",  "ICO", "JNG", "JP2",  "J2C",  "J2K",  "MAT",   "MIFF",  "MNG",   "MPC",   "MTV", "OTB",
    "PAM",  "PBM",  "PCX",  "PDF", "XPM", "PGM",  "PICT", "PNG8", "PNG24", "PNG32", "PNG48", "PNG64", "PNM", "PPM",
    "PSB",  "PSD",  "PTIF", "SGI", "SUN", "SVG",  "TGA",  "TIFF", "VICAR", "VIFF",  "WBMP",  "XBM"};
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
          << r.first.readBack << " | " << std::setw(5) << r.second.written << " / " << std::setw(9) << r.second.readBack << " | "
          << r.first.note << (r.second.note.empty() ? "" : " ; " + r.second.note) << "\n";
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
    struct Case {
        const char* format;
        int depth;
        int colourType;
    } cases[] = {{"PNG8", 8, 3}, {"PNG24", 8, 2}, {"PNG32", 8, 6}, {"PNG48", 16, 2}, {"PNG64", 16, 6}};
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
    auto u32 = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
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

// ---------------------------------------------------------------------------------------------
// Public test files: every row of every suite's MANIFEST.tsv, converted to PNG.

namespace {

struct ManifestRow {
    std::string suite, file, expect, reference, tolerance;
    int width = -1, height = -1;  // -1: not fixed by the suite
};

std::vector<std::string> SplitTabs(const std::string& line, char separator = '\t') {
    std::vector<std::string> cells;
    std::string cell;
    std::istringstream in(line);
    while (std::getline(in, cell, separator)) cells.push_back(cell);
    return cells;
}

// Every suite folder must list its files: one without rows fails the running test.
std::vector<ManifestRow> ReadManifests(const fs::path& root, const std::string& onlySuite) {
    std::vector<ManifestRow> rows;
    std::vector<fs::path> suites;
    for (const auto& entry : fs::directory_iterator(root))
        if (entry.is_directory()) suites.push_back(entry.path());
    std::sort(suites.begin(), suites.end());
    for (const fs::path& suite : suites) {
        if (!onlySuite.empty() && suite.filename() != onlySuite) continue;
        std::ifstream in(suite / "MANIFEST.tsv");
        std::string line;
        std::getline(in, line);  // header
        const size_t before = rows.size();
        while (std::getline(in, line)) {
            std::vector<std::string> c = SplitTabs(line);
            if (c.size() < 8) continue;
            ManifestRow row{suite.filename().string(), c[0], c[1], c[4], c.back()};
            if (c[2] != "-") row.width = std::stoi(c[2]);
            if (c[3] != "-") row.height = std::stoi(c[3]);
            rows.push_back(row);
        }
        norvale::test::ExpectRanOver(rows.size() - before, suite, "rows of its MANIFEST.tsv");
    }
    return rows;
}

// The column of the table a file counts in.
std::string FormatOf(const std::string& file) {
    std::string ext = fs::path(file).extension().string();
    for (char& ch : ext) ch = char(std::toupper(uint8_t(ch)));
    ext = ext.empty() ? "?" : ext.substr(1);
    if (ext == "JPG") return "JPEG";
    if (ext == "TIF") return "TIFF";
    if (ext == "PSB") return "PSD";
    return ext;
}

// Files whose documented outcome this module does not reach yet, with the reason.
const std::map<std::string, std::string> kKnownGaps = {};

class ConformanceSuites : public Conformance {
protected:
    // Converts `source` to PNG at `out`, upright as the pipeline turns it; the converter's error
    // when that fails.
    static bool ToPng(const fs::path& source, const fs::path& out, std::string& error) {
        Converter c;
        if (c->ReadImage(source.c_str()) && c->PostReadStep() && c->SetFormat("PNG") && c->WriteImage(out.c_str())) return true;
        error = c->GetLastErrorText();
        return false;
    }

    // Empty when the conversion at `out` matches one of the references of `row`; else why not.
    static std::string CheckPixels(const fs::path& dir, const ManifestRow& row, const RgbaImage& got,
                                   std::map<std::string, fs::path>& converted) {
        if (row.reference == "-") return {};
        std::string why;
        for (const std::string& ref : SplitTabs(row.reference, '|')) {
            fs::path refPath = dir / ref;
            if (ref.rfind("=", 0) == 0) {
                const std::string other = ref.substr(1);
                if (!converted.count(other)) {
                    fs::path out = dir_ / "suites" / (std::to_string(converted.size()) + "-ref.png");
                    std::string error;
                    if (!ToPng(dir / other, out, error)) return "reference " + other + " does not convert: " + error;
                    converted[other] = out;
                }
                refPath = converted[other];
            }
            RgbaImage want;
            std::string error;
            if (!ReadPngRgba(refPath.string(), want, error)) return error;
            if (want.width != got.width || want.height != got.height) {
                why = "reference is " + std::to_string(want.width) + "x" + std::to_string(want.height);
                continue;
            }
            PixelDifference d = Compare(got, want);
            bool ok = true;
            if (row.tolerance == "exact")
                ok = d.maximum <= 2;
            else if (row.tolerance.rfind("max:", 0) == 0)
                ok = d.maximum <= std::stoi(row.tolerance.substr(4));
            else if (row.tolerance.rfind("mae:", 0) == 0)
                ok = d.mean <= std::stod(row.tolerance.substr(4));
            if (ok) return {};
            std::ostringstream text;
            text << "pixels differ (max " << d.maximum << ", mean " << std::setprecision(3) << d.mean << ", " << row.tolerance
                 << ")";
            why = text.str();
        }
        return why;
    }

    // Empty when the file meets its documented outcome; else what went wrong.
    static std::string Check(const fs::path& root, const ManifestRow& row, size_t index,
                             std::map<std::string, fs::path>& converted) {
        const fs::path dir = root / row.suite;
        const fs::path out = dir_ / "suites" / (std::to_string(index) + ".png");
        // A refusal to be expected must come from the file, not from its absence.
        if (!fs::is_regular_file(dir / row.file)) return "listed but missing: " + (dir / row.file).string();
        std::string error;
        const bool wrote = ToPng(dir / row.file, out, error);
        if (row.expect == "fail") {
            if (wrote) return "converted, must be refused";
            if (fs::exists(out)) return "refused but left an output file";
            if (error.empty()) return "refused without an error text";
            return {};
        }
        if (!wrote) return row.expect == "either" ? std::string() : "refused: " + error;
        converted[row.file] = out;
        RgbaImage got;
        if (!ReadPngRgba(out.string(), got, error)) return "output unreadable: " + error;
        if ((row.width >= 0 && int(got.width) != row.width) || (row.height >= 0 && int(got.height) != row.height))
            return "size " + std::to_string(got.width) + "x" + std::to_string(got.height) + ", expected " +
                std::to_string(row.width) + "x" + std::to_string(row.height);
        return CheckPixels(dir, row, got, converted);
    }
};

}  // namespace

// NORVALE_CONFORMANCE_SUITE=<folder> limits the run to one suite.
TEST_F(ConformanceSuites, PublicTestFilesMeetTheirDocumentedOutcome) {
    const fs::path root = norvale::test::ConformanceDir();
    NORVALE_SKIP_WITHOUT_FOLDER(root);
    const char* only = std::getenv("NORVALE_CONFORMANCE_SUITE");
    std::vector<ManifestRow> rows = ReadManifests(root, only ? only : "");
    ASSERT_FALSE(rows.empty()) << "no suite with listed files in " << root << (only ? std::string(" named ") + only : "");
    fs::create_directories(dir_ / "suites");
    std::map<std::string, std::pair<int, int>> table;  // format -> passing, total
    std::map<std::string, fs::path> converted;
    std::ostringstream failures;
    for (size_t i = 0; i < rows.size(); ++i) {
        const ManifestRow& row = rows[i];
        const std::string key = row.suite + "/" + row.file;
        std::string why = Check(root, row, i, converted);
        auto& cell = table[FormatOf(row.file)];
        ++cell.second;
        if (why.empty()) {
            ++cell.first;
            continue;
        }
        failures << "  " << key << " [" << row.expect << "]: " << why << "\n";
        if (!kKnownGaps.count(key)) ADD_FAILURE() << key << " [" << row.expect << "]: " << why;
    }
    std::ostringstream t;
    t << "\nformat | passing / total\n";
    int passing = 0, total = 0;
    for (const auto& [format, cell] : table) {
        t << std::left << std::setw(7) << format << "| " << cell.first << " / " << cell.second << "\n";
        passing += cell.first, total += cell.second;
    }
    t << "all    | " << passing << " / " << total << "\n";
    if (!failures.str().empty()) t << "not meeting their outcome:\n" << failures.str();
    std::cout << t.str();
}

// ---------------------------------------------------------------------------------------------
// Small files of our own, one per fault the public files showed.

namespace {

std::string Le16(uint32_t v) { return {char(v & 0xFF), char(v >> 8 & 0xFF)}; }
std::string Le32(uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(char(v));
    return s;
}

// A 2x1 BMP of 16-bit pixels with 4-bit A, R, G, B fields.
std::string Bmp4444(uint16_t left, uint16_t right) {
    std::string info = Le32(56) + Le32(2) + Le32(1) + Le16(1) + Le16(16) + Le32(3) + Le32(4) + Le32(2835) + Le32(2835) + Le32(0) +
        Le32(0) + Le32(0x0F00) + Le32(0x00F0) + Le32(0x000F) + Le32(0xF000);
    std::string pixels = Le16(left) + Le16(right);
    return "BM" + Le32(uint32_t(14 + info.size() + pixels.size())) + Le32(0) + Le32(uint32_t(14 + info.size())) + info + pixels;
}

// A 16-bit BMP (40-byte header and masks) of 2 x 1 pixels with a 2-bit red, 3-bit green and
// 3-bit blue field.
std::string Bmp233(uint16_t left, uint16_t right) {
    std::string info = Le32(40) + Le32(2) + Le32(1) + Le16(1) + Le16(16) + Le32(3) + Le32(4) + Le32(2835) + Le32(2835) + Le32(0) +
        Le32(0) + Le32(0x0003) + Le32(0x001C) + Le32(0x00E0);
    std::string pixels = Le16(left) + Le16(right);
    return "BM" + Le32(uint32_t(14 + info.size() + pixels.size())) + Le32(0) + Le32(uint32_t(14 + info.size())) + info + pixels;
}

// A 32-bit BMP without bit fields: the top byte of each pixel is unused, whatever it holds.
std::string Bmp32Unused() {
    std::string info =
        Le32(40) + Le32(2) + Le32(1) + Le16(1) + Le16(32) + Le32(0) + Le32(8) + Le32(2835) + Le32(2835) + Le32(0) + Le32(0);
    std::string pixels = Le32(0x80FF0000) + Le32(0x000000FF);
    return "BM" + Le32(uint32_t(14 + info.size() + pixels.size())) + Le32(0) + Le32(uint32_t(14 + info.size())) + info + pixels;
}

// An OS/2 2.x bitmap (64-byte header) of 2 x 1 palette pixels, red and blue, its colour table
// four bytes an entry; `array` wraps it in a bitmap array, offsets counted from the array's start.
std::string Os2Bitmap(bool array) {
    const size_t base = array ? 14 : 0;
    std::string info = Le32(64) + Le32(2) + Le32(1) + Le16(1) + Le16(8) + Le32(0) + Le32(4) + Le32(0) + Le32(0) + Le32(2) +
        Le32(2) + std::string(24, '\0');
    std::string palette = Bytes({0, 0, 255, 0, 255, 0, 0, 0});
    std::string pixels = Bytes({0, 1, 0, 0});
    std::string bitmap = "BM" + Le32(uint32_t(14 + info.size() + palette.size() + pixels.size())) + Le32(0) +
        Le32(uint32_t(base + 14 + info.size() + palette.size())) + info + palette + pixels;
    return array ? "BA" + Le32(14) + Le32(0) + Le16(0) + Le16(0) + bitmap : bitmap;
}

// LZW data of a GIF image of 2-bit codes: `indices` (at most two) between a clear and an end code.
std::string Lzw(std::initializer_list<int> indices) {
    uint32_t bits = 4, count = 3;
    for (int i : indices) bits |= uint32_t(i) << count, count += 3;
    bits |= 5u << count, count += 3;
    std::string data = Bytes({2, int((count + 7) / 8)});
    for (uint32_t at = 0; at < count; at += 8) data.push_back(char(bits >> at & 0xFF));
    return data + Bytes({0});
}

// A graphic control extension: disposal method and delay (hundredths of a second).
std::string Gce(int dispose, int delay) { return Bytes({0x21, 0xF9, 4, dispose << 2}) + Le16(uint32_t(delay)) + Bytes({0, 0}); }

std::string ImageBlock(int x, int y, int w, std::initializer_list<int> indices) {
    return Bytes({0x2C}) + Le16(uint32_t(x)) + Le16(uint32_t(y)) + Le16(uint32_t(w)) + Le16(1) + Bytes({0}) + Lzw(indices);
}

// A 2 x 1 GIF (palette red, blue, green, black) drawn in two image blocks shown as one picture:
// red at the left, then after no delay blue at the right.
std::string TwoBlockGif() {
    return std::string("GIF89a") + Le16(2) + Le16(1) + Bytes({0x81, 0, 0}) + Bytes({255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0, 0}) +
        ImageBlock(0, 0, 1, {0}) + Gce(0, 10) + ImageBlock(1, 0, 1, {1}) + Gce(0, 10) + ImageBlock(0, 0, 2, {2, 2}) +
        Bytes({0x3B});
}

// Green over the whole screen, taken away again (restore to previous), then blue at the right:
// the first picture shows only the blue.
std::string RestorePreviousGif() {
    return std::string("GIF89a") + Le16(2) + Le16(1) + Bytes({0x81, 0, 0}) + Bytes({255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0, 0}) +
        Gce(3, 0) + ImageBlock(0, 0, 2, {2, 2}) + Gce(0, 10) + ImageBlock(1, 0, 1, {1}) + Bytes({0x3B});
}

// A 2 x 1 RGB TIFF of `bits`-bit samples, `planes` holding the left and right sample of red,
// green and blue; stored as three planes of a strip each, or one strip of interleaved samples.
// Samples of whole bytes are little-endian, as in any "II" file; others are packed from the top bit.
std::string SampleTiff(uint32_t bits, const std::array<std::array<uint32_t, 2>, 3>& planes, bool separate) {
    auto entry = [](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        return Le16(tag) + Le16(type) + Le32(count) + Le32(value);
    };
    std::vector<uint32_t> order;
    for (int i = 0; i < 6; ++i) order.push_back(separate ? planes[i / 2][i % 2] : planes[i % 3][i / 3]);
    const uint32_t strips = separate ? 3 : 1, stripBytes = ((separate ? 2 : 6) * bits + 7) / 8;
    std::string pixels;
    for (uint32_t strip = 0; strip < strips; ++strip) {
        const uint32_t n = 6 / strips;
        if (bits % 8 == 0) {
            for (uint32_t i = 0; i < n; ++i)
                for (uint32_t b = 0; b < bits / 8; ++b) pixels.push_back(char(order[strip * n + i] >> (8 * b) & 0xFF));
            continue;
        }
        std::vector<uint8_t> packed(stripBytes, 0);
        for (uint32_t i = 0; i < n * bits; ++i)
            if (order[strip * n + i / bits] >> (bits - 1 - i % bits) & 1) packed[i / 8] |= uint8_t(0x80 >> (i % 8));
        pixels.append(packed.begin(), packed.end());
    }
    const uint32_t data = 8 + 2 + 10 * 12 + 4, arrays = data + strips * stripBytes;  // the pixels, then the entries' arrays
    auto offsets = strips == 1 ? entry(273, 4, 1, data) : entry(273, 4, 3, arrays);
    auto counts = strips == 1 ? entry(279, 4, 1, stripBytes) : entry(279, 4, 3, arrays + 12);
    std::string tail;
    for (uint32_t i = 0; i < strips && strips > 1; ++i) tail += Le32(data + i * stripBytes);
    for (uint32_t i = 0; i < strips && strips > 1; ++i) tail += Le32(stripBytes);
    return std::string("II*\0", 4) + Le32(8) + Le16(10) + entry(256, 3, 1, 2) + entry(257, 3, 1, 1) +
        entry(258, 3, 3, arrays + 24) + entry(259, 3, 1, 1) + entry(262, 3, 1, 2) + offsets + entry(277, 3, 1, 3) +
        entry(278, 3, 1, 1) + counts + entry(284, 3, 1, separate ? 2 : 1) + Le32(0) + pixels + tail +
        std::string(strips > 1 ? 0 : 24, '\0') + Le16(bits) + Le16(bits) + Le16(bits);
}

// A 2 x 1 grey TIFF of 64-bit samples: full white, then half.
std::string Grey64Tiff() {
    auto entry = [](uint16_t tag, uint16_t type, uint32_t value) { return Le16(tag) + Le16(type) + Le32(1) + Le32(value); };
    const uint32_t data = 8 + 2 + 8 * 12 + 4;
    return std::string("II*\0", 4) + Le32(8) + Le16(8) + entry(256, 3, 2) + entry(257, 3, 1) + entry(258, 3, 64) +
        entry(259, 3, 1) + entry(262, 3, 1) + entry(273, 4, data) + entry(278, 3, 1) + entry(279, 4, 16) + Le32(0) +
        std::string(8, '\xFF') + std::string(7, '\0') + '\x80';
}

std::string Be16(uint32_t v) { return {char(v >> 8 & 0xFF), char(v & 0xFF)}; }
std::string Be32(uint32_t v) { return Be16(v >> 16) + Be16(v & 0xFFFF); }

// A 3 x 1 indexed Photoshop document: palette red, green, blue, pixels 0 1 2. The PSD packs its
// row and names index 2 transparent; the PSB (version 2) stores it raw.
std::string IndexedPsd(bool psb) {
    std::string palette(768, '\0');
    palette[0] = palette[256 + 1] = palette[512 + 2] = char(255);
    const std::string transparency = "8BIM" + Be16(0x0417) + std::string(2, '\0') + Be32(2) + Be16(2);
    const std::string resources = psb ? std::string() : transparency;
    const std::string image = psb ? Be16(0) + Bytes({0, 1, 2}) : Be16(1) + Be16(4) + Bytes({2, 0, 1, 2});
    return "8BPS" + Be16(psb ? 2 : 1) + std::string(6, '\0') + Be16(1) + Be32(1) + Be32(3) + Be16(8) + Be16(2) + Be32(768) +
        palette + Be32(uint32_t(resources.size())) + resources + (psb ? std::string(8, '\0') : Be32(0)) + image;
}

// A 2 x 2 grey TIFF whose only strip starts far past the end of the file.
std::string StripOutsideTiff() {
    auto entry = [](uint16_t tag, uint16_t type, uint32_t value) { return Le16(tag) + Le16(type) + Le32(1) + Le32(value); };
    return std::string("II*\0", 4) + Le32(8) + Le16(8) + entry(256, 3, 2) + entry(257, 3, 2) + entry(258, 3, 8) +
        entry(259, 3, 1) + entry(262, 3, 1) + entry(273, 4, 100000) + entry(278, 3, 2) + entry(279, 4, 4) + Le32(0) +
        Bytes({1, 2, 3, 4});
}

// A GIF whose 2x2 screen holds one 1x1 frame at (1, 1) of palette colour 0 (red).
std::string OffsetGif() {
    return std::string("GIF89a") + Le16(2) + Le16(2) + Bytes({0x80, 0, 0}) + Bytes({255, 0, 0, 0, 0, 255}) + Bytes({0x2C}) +
        Le16(1) + Le16(1) + Le16(1) + Le16(1) + Bytes({0, 2, 2, 0x44, 0x01, 0, 0x3B});
}

// A 2x2 grey TGA stored bottom row first: rows 10 20 / 30 40 as shown.
std::string BottomUpGreyTga() {
    return Bytes({0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0}) + Le16(2) + Le16(2) + Bytes({8, 0}) + Bytes({30, 40, 10, 20});
}

// A 4x4 DDS of one compressed block.
std::string BlockDds(const char* fourCc, const std::string& block) {
    std::string header = Le32(124) + Le32(0x1007) + Le32(4) + Le32(4) + Le32(uint32_t(block.size())) + Le32(0) + Le32(1) +
        std::string(44, '\0') + Le32(32) + Le32(4) + fourCc + std::string(20, '\0') + Le32(0x1000) + std::string(16, '\0');
    return "DDS " + header + block;
}

// One BC1 block: endpoints white and black, every texel index 1 (black).
std::string Bc1Dds() { return BlockDds("DXT1", Le16(0xFFFF) + Le16(0x0000) + Le32(0x55555555)); }

// One signed BC5 block, every texel at its first endpoint: red 127 (full), green 0 (middle).
std::string Bc5SignedDds() { return BlockDds("BC5S", Bytes({0x7F, 0x81, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})); }

// A JPEG frame claiming 49157 x 27397 pixels followed by a few bytes of scan.
std::string OversizedJpeg() {
    std::string sof = Bytes({0xFF, 0xC0, 0, 11, 8}) + Bytes({0xC0, 0x05, 0x6B, 0x05}) + Bytes({1, 1, 0x11, 0});
    std::string dht = Bytes({0xFF, 0xC4, 0, 20, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    std::string sos = Bytes({0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 63, 0});
    return Bytes({0xFF, 0xD8}) + sof + dht + sos + std::string(64, '\0') + Bytes({0xFF, 0xD9});
}

// An OpenEXR header whose data window is a million lines, and nothing after it.
std::string HugeWindowExr() {
    auto attr = [](const std::string& name, const std::string& type, const std::string& value) {
        return name + '\0' + type + '\0' + Le32(uint32_t(value.size())) + value;
    };
    return Le32(20000630) + Le32(2) + attr("compression", "compression", std::string(1, '\0')) +
        attr("dataWindow", "box2i", Le32(0) + Le32(0) + Le32(999) + Le32(999999)) + std::string(1, '\0') + Le32(0);
}

}  // namespace

TEST_F(ConformanceSuites, OwnFixturesDecodeAsViewersShowThem) {
    struct Case {
        const char* name;
        std::string bytes;
        uint32_t width, height;
        std::vector<uint8_t> rgba;  // every pixel, row by row
    } cases[] = {
        {"bitfields-4bit.bmp", Bmp4444(0xFF00, 0x80F8), 2, 1, {255, 0, 0, 255, 0, 255, 136, 136}},
        {"bitfields-2-3-3bit.bmp", Bmp233(0x00FF, 0x004D), 2, 1, {255, 255, 255, 255, 85, 109, 73, 255}},
        {"unused-bits.bmp", Bmp32Unused(), 2, 1, {255, 0, 0, 255, 0, 0, 255, 255}},
        {"os2v2.bmp", Os2Bitmap(false), 2, 1, {255, 0, 0, 255, 0, 0, 255, 255}},
        {"array.bmp", Os2Bitmap(true), 2, 1, {255, 0, 0, 255, 0, 0, 255, 255}},
        {"two-blocks.gif", TwoBlockGif(), 2, 1, {255, 0, 0, 255, 0, 0, 255, 255}},
        {"planar.tif", SampleTiff(8, {{{255, 0}, {0, 255}, {0, 0}}}, true), 2, 1, {255, 0, 0, 255, 0, 255, 0, 255}},
        {"planar-24bit.tif",
         SampleTiff(24, {{{0xFF0000, 0}, {0x808080, 0}, {0, 0xFFFFFF}}}, true),
         2,
         1,
         {254, 128, 0, 255, 0, 0, 255, 255}},
        {"contig-24bit.tif",
         SampleTiff(24, {{{0xFF0000, 0}, {0x808080, 0}, {0, 0xFFFFFF}}}, false),
         2,
         1,
         {254, 128, 0, 255, 0, 0, 255, 255}},
        {"planar-4bit.tif", SampleTiff(4, {{{15, 0}, {0, 5}, {0, 0}}}, true), 2, 1, {255, 0, 0, 255, 0, 85, 0, 255}},
        {"contig-12bit.tif", SampleTiff(12, {{{4095, 0}, {0, 2048}, {1, 0}}}, false), 2, 1, {255, 0, 0, 255, 0, 128, 0, 255}},
        {"grey64.tif", Grey64Tiff(), 2, 1, {255, 255, 255, 255, 128, 128, 128, 255}},
        {"restore-previous.gif", RestorePreviousGif(), 2, 1, {0, 0, 0, 0, 0, 0, 255, 255}},
        {"offset-frame.gif", OffsetGif(), 2, 2, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 255}},
        {"bottom-up-grey.tga", BottomUpGreyTga(), 2, 2, {10, 10, 10, 255, 20, 20, 20, 255, 30, 30, 30, 255, 40, 40, 40, 255}},
        {"indexed.psd", IndexedPsd(false), 3, 1, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0}},
        {"indexed.psb", IndexedPsd(true), 3, 1, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255}},
        {"bc1.dds", Bc1Dds(), 4, 4, std::vector<uint8_t>(4 * 16, 0)},
        {"bc5-signed.dds", Bc5SignedDds(), 4, 4, {}},
    };
    for (Case& k : cases) {  // the DDS blocks are one colour throughout
        const std::string name = k.name;
        if (name != "bc1.dds" && name != "bc5-signed.dds") continue;
        k.rgba.clear();
        for (int i = 0; i < 16; ++i)
            k.rgba.insert(k.rgba.end(), {uint8_t(name == "bc1.dds" ? 0 : 255), uint8_t(name == "bc1.dds" ? 0 : 128), 0, 255});
    }
    fs::create_directories(dir_ / "own");
    for (const Case& k : cases) {
        const fs::path source = dir_ / "own" / k.name, out = dir_ / "own" / (std::string(k.name) + ".png");
        std::ofstream(source, std::ios::binary) << k.bytes;
        std::string error;
        ASSERT_TRUE(ToPng(source, out, error)) << k.name << ": " << error;
        RgbaImage got;
        ASSERT_TRUE(ReadPngRgba(out.string(), got, error)) << k.name << ": " << error;
        EXPECT_EQ(got.width, k.width) << k.name;
        EXPECT_EQ(got.height, k.height) << k.name;
        for (size_t i = 0; i < got.rgba.size(); i += 4)  // transparent is transparent, whatever its colour
            if (got.rgba[i + 3] == 0) got.rgba[i] = got.rgba[i + 1] = got.rgba[i + 2] = 0;
        EXPECT_EQ(got.rgba, k.rgba) << k.name;
    }
}

TEST_F(ConformanceSuites, FilesThatCannotHoldTheirSizeAreRefusedAtOnce) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* words;
    } cases[] = {
        {"oversized.jpg", OversizedJpeg(), "49157"},
        {"huge-window.exr", HugeWindowExr(), "1000000 lines"},
        {"header-size-50.bmp", Bmp4444(0, 0).replace(14, 4, Le32(50)), "header size 50"},
        {"strip-outside.tif", StripOutsideTiff(), "outside the file"},
    };
    fs::create_directories(dir_ / "own");
    for (const Case& k : cases) {
        const fs::path source = dir_ / "own" / k.name, out = dir_ / "own" / (std::string(k.name) + ".png");
        std::ofstream(source, std::ios::binary) << k.bytes;
        std::string error;
        EXPECT_FALSE(ToPng(source, out, error)) << k.name;
        EXPECT_NE(error.find(k.words), std::string::npos) << k.name << ": " << error;
        EXPECT_FALSE(fs::exists(out)) << k.name;
    }
}

namespace {

// A 24 x 16 FITS image of 16-bit samples, tile-compressed with `compression` (0: stored plain).
bool WriteFits(const fs::path& path, int compression, std::string& error) {
    fitsfile* f = nullptr;
    int status = 0;
    long axes[2] = {24, 16};
    std::vector<short> samples(24 * 16);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = short(int(i % 24) * 1000 - int(i / 24) * 700);
    fits_create_file(&f, ("!" + path.string()).c_str(), &status);
    if (compression) fits_set_compression_type(f, compression, &status);
    fits_create_img(f, SHORT_IMG, 2, axes, &status);
    fits_write_img(f, TSHORT, 1, long(samples.size()), samples.data(), &status);
    fits_close_file(f, &status);
    char text[FLEN_STATUS] = {};
    fits_get_errstatus(status, text);
    error = text;
    return status == 0;
}

}  // namespace

TEST_F(ConformanceSuites, TileCompressedFitsShowsThePlainImage) {
    fs::create_directories(dir_ / "own");
    const fs::path plain = dir_ / "own" / "plain.fits", plainPng = dir_ / "own" / "plain.fits.png";
    std::string error;
    ASSERT_TRUE(WriteFits(plain, 0, error)) << error;
    ASSERT_TRUE(ToPng(plain, plainPng, error)) << error;
    RgbaImage want;
    ASSERT_TRUE(ReadPngRgba(plainPng.string(), want, error)) << error;
    ASSERT_EQ(want.width, 24u);
    for (const auto& [name, compression] : {std::pair{"rice.fits", RICE_1}, {"gzip.fits", GZIP_1}, {"gzip2.fits", GZIP_2}}) {
        const fs::path source = dir_ / "own" / name, out = dir_ / "own" / (std::string(name) + ".png");
        ASSERT_TRUE(WriteFits(source, compression, error)) << name << ": " << error;
        ASSERT_TRUE(ToPng(source, out, error)) << name << ": " << error;
        RgbaImage got;
        ASSERT_TRUE(ReadPngRgba(out.string(), got, error)) << name << ": " << error;
        EXPECT_EQ(got.width, want.width) << name;
        EXPECT_EQ(got.height, want.height) << name;
        EXPECT_EQ(got.rgba, want.rgba) << name;
    }
}
