// Every sample file of the shared corpus is read through the public converter interface: it
// decodes at the size its manifest lists (or, when the manifest marks it as a stub or corrupt,
// fails with a clear error), the header probe agrees, and the pixels match the expected renderings
// the corpus has. BPG and FLIF are covered by their own codecs' tests. A per-format table goes to
// the test output.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "CorpusManifest.h"
#include "QuillImageConvert.h"
#include "SampleFolders.h"
#include "TestImages.h"

namespace fs = std::filesystem;
using namespace quill::test;

namespace {

const fs::path kCorpus = norvale::test::CorpusDir();
const fs::path kRenderings = fs::path(NORVALE_TEST_DATA_DIR) / "reference";
const std::set<std::string> kOwnSuites = {"bpg", "flif"};

struct Converter {
    IImgConvert* c = CrceateImgConvert();
    ~Converter() { ReleaseImgConvert(c); }
    IImgConvert* operator->() { return c; }
};

// Samples as 0..255 floats, RGBA, colour premultiplied by alpha (the colour of transparent
// pixels is arbitrary).
struct Pixels {
    uint32_t width = 0, height = 0;
    std::vector<float> rgba;
};

// RGBA of an 8-bit PNG, colour samples weighted by alpha (0..255 scale).
bool ParsePng(const std::string& bytes, Pixels& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return false;
    out.width = image.width;
    out.height = image.height;
    out.rgba.resize(rgba.size());
    for (size_t i = 0; i < rgba.size(); ++i) {
        const float a = rgba[i | 3];
        out.rgba[i] = (i % 4 == 3) ? a : rgba[i] * a / 255.f;
    }
    return true;
}

// Reads `path`, optionally resized, and returns its decoded pixels through a PNG written by the
// module: PNG keeps the colour profile, so the samples are the decoder's own (a format without
// profiles would get them converted to sRGB).
bool Render(const fs::path& path, const fs::path& scratch, Pixels& out, std::string& error, uint32_t width = 0,
            uint32_t height = 0) {
    Converter c;
    const fs::path png = scratch / (path.filename().string() + ".png");
    bool ok = c->ReadImage(path.c_str()) && (width == 0 || c->Resize(width, height)) && c->SetFormat("PNG32") &&
        c->WriteImage(png.c_str());
    if (!ok) return error = c->GetLastErrorText(), false;
    if (!ParsePng(ReadAll(png), out)) return error = "unreadable PNG written for " + path.string(), false;
    return true;
}

// Mean absolute error per channel (R, G, B, A) on the 0..255 scale; negative when sizes differ.
std::vector<double> MeanError(const Pixels& a, const Pixels& b) {
    if (a.width != b.width || a.height != b.height || a.rgba.empty()) return {-1, -1, -1, -1};
    std::vector<double> sum(4, 0);
    for (size_t i = 0; i < a.rgba.size(); ++i) sum[i % 4] += std::fabs(a.rgba[i] - b.rgba[i]);
    for (double& s : sum) s /= double(a.rgba.size() / 4);
    return sum;
}

std::string Format(const std::vector<double>& e) {
    std::ostringstream s;
    s << std::fixed << std::setprecision(2) << e[0] << "/" << e[1] << "/" << e[2] << "/" << e[3];
    return s.str();
}

// Expected renderings of a sample: <ext>/expected/<stem>.*
std::vector<fs::path> ExpectedFor(const fs::path& sample) {
    std::vector<fs::path> found;
    const fs::path folder = sample.parent_path() / "expected";
    if (!fs::is_directory(folder)) return found;
    const std::string stem = sample.stem().string();
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.substr(0, name.find('.')) == stem) found.push_back(e.path());
    }
    return found;
}

// Every sample of the folder, except the expected renderings and the codecs with suites of their
// own. Fails the running test when a format folder, or the whole folder, holds none.
std::vector<fs::path> Samples() {
    std::vector<fs::path> samples;
    for (const auto& folder : fs::directory_iterator(kCorpus)) {
        if (!folder.is_directory() || kOwnSuites.count(folder.path().filename().string())) continue;
        for (const fs::path& file : norvale::test::CorpusFiles(folder.path().filename().string()))
            if (file.extension() != ".cache") samples.push_back(file);  // MPC pixel cache
    }
    std::sort(samples.begin(), samples.end());
    norvale::test::ExpectRanOver(samples.size(), kCorpus, "format folders' samples");
    return samples;
}

struct FormatRow {
    int files = 0, decoded = 0, expectedFailures = 0;
    double maxError = -1;  // none: no expected renderings
};

class CorpusSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = FreshDir("corpus");
        fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
        OnInitMagick(bin.c_str(), (dir_ / "module-image").c_str(), (dir_ / "Errorlog.txt").c_str());
    }
    void SetUp() override {
        NORVALE_SKIP_WITHOUT_FOLDER(kCorpus);
        ASSERT_TRUE(fs::is_regular_file(kCorpus / "MANIFEST.tsv")) << "no MANIFEST.tsv in " << kCorpus;
    }

    // Decodes `sample` and checks it against what the manifest lists; returns the table's error
    // (largest per-channel mean error against expected renderings), or -1 when there are none.
    static double CheckSample(const fs::path& sample, const Listed& listed, FormatRow& row) {
        const std::string name = sample.parent_path().filename().string() + "/" + sample.filename().string();
        Converter c;
        const bool ok = c->ReadImage(sample.c_str());
        const std::string error = c->GetLastErrorText();
        if (listed.undecodable) {
            ++row.expectedFailures;
            EXPECT_FALSE(ok) << name << " is listed as not decodable";
            EXPECT_NE(error.find(sample.filename().string() + "': "), std::string::npos) << name << ": " << error;
            EXPECT_GT(error.size(), sample.filename().string().size() + 20) << name << ": " << error;
            std::cout << "  " << name << ": fails as expected: " << error << "\n";
            return -1;
        }
        EXPECT_TRUE(ok) << name << ": " << error;
        if (!ok) return -1;
        ++row.decoded;
        const CImgInfo* info = c->GetImageInfo();
        if (listed.width && sample.extension() == ".ico") {
            EXPECT_GE(info->width, listed.width) << name << ": the largest entry, not the first listed";
        } else if (listed.width) {
            EXPECT_EQ(info->width, listed.width) << name;
            EXPECT_EQ(info->height, listed.height) << name;
        }
        CImgInfo probed{};
        Converter p;
        EXPECT_TRUE(p->ProbeImage(&probed, sample.c_str(), 0, 0)) << name << ": " << p->GetLastErrorText();
        EXPECT_EQ(probed.width, info->width) << name << " probe";
        EXPECT_EQ(probed.height, info->height) << name << " probe";
        return CompareExpected(sample, name);
    }

    static double CompareExpected(const fs::path& sample, const std::string& name) {
        double worst = -1;
        for (const fs::path& expected : ExpectedFor(sample)) {
            Pixels ours, theirs;
            std::string error;
            if (!Render(sample, dir_, ours, error) || !Render(expected, dir_, theirs, error)) {
                ADD_FAILURE() << name << " against " << expected.filename() << ": " << error;
                continue;
            }
            const std::vector<double> e = MeanError(ours, theirs);
            const double top = *std::max_element(e.begin(), e.end());
            std::cout << "  " << name << " vs expected/" << expected.filename().string() << ": mean error R/G/B/A " << Format(e)
                      << "\n";
            EXPECT_GE(top, 0) << name << ": " << ours.width << "x" << ours.height << ", expected " << theirs.width << "x"
                              << theirs.height;
            // The EMF renderings are "expected appearance", not pixel-exact across renderer versions.
            EXPECT_LE(top, sample.extension() == ".emf" ? 12.0 : 2.0) << name << ": " << Format(e);
            worst = std::max(worst, top);
        }
        return worst;
    }

    static inline fs::path dir_;
};

}  // namespace

TEST_F(CorpusSuite, EverySampleDecodesAtItsListedSizeOrFailsClearly) {
    const std::map<std::string, Listed> listed = ReadManifests(kCorpus);
    std::map<std::string, FormatRow> table;
    for (const fs::path& sample : Samples()) {
        const std::string ext = sample.parent_path().filename().string();
        FormatRow& row = table[ext];
        auto it = listed.find(ext + "/" + sample.filename().string());
        EXPECT_NE(it, listed.end()) << sample << " is not in the manifests";
        ++row.files;
        row.maxError = std::max(row.maxError, CheckSample(sample, it == listed.end() ? Listed{} : it->second, row));
    }

    std::ostringstream t;
    t << "\nformat | files | decoded | expected failures | max mean error\n";
    int formats = 0;
    for (const auto& [ext, r] : table) {
        t << std::left << std::setw(7) << ext << "| " << std::setw(6) << r.files << "| " << std::setw(8) << r.decoded << "| "
          << std::setw(18) << r.expectedFailures << "| ";
        if (r.maxError < 0)
            t << "-\n";
        else
            t << std::fixed << std::setprecision(2) << r.maxError << "\n";
        formats += r.decoded > 0;
    }
    t << formats << " formats decoded from samples\n";
    std::cout << t.str();
}

// Colours against reference renderings, both scaled to the rendering's size. HEIF renderings come
// from libheif's heif-convert and RAW ones from LibRaw's dcraw_emu with camera white balance and
// the sRGB curve (-w -g 2.4 12.92). The Photo CD holds the same picture as pnm/hopper.pnm,
// stretched to 3:2 and resampled: both are compared at 32x32, where only colour counts. A Photo
// CD left in YCC (50 to 100 levels off), a wrong YCbCr matrix or range, a missed rotation or white
// balance each cost far more than the tolerance.
TEST_F(CorpusSuite, ColoursMatchReferenceRenderings) {
    struct Case {
        const char* sample;
        fs::path rendering;
        uint32_t side = 0;  // compare at side x side; 0: at the rendering's size
    };
    const Case cases[] = {
        {"pcd/hopper.pcd", kCorpus / "pnm/hopper.pnm", 32},
        {"pcds/hopper.pcds", kCorpus / "pnm/hopper.pnm", 32},
        {"heic/example.heic", kRenderings / "heic-example.png"},
        {"heic/IMG_8565.heic", kRenderings / "heic-IMG_8565.png"},
        {"heic/rgba.heic", kRenderings / "heic-rgba.png"},
        {"avif/avif-orientation-6.avif", kRenderings / "avif-avif-orientation-6.png"},
        {"hif/gen_10bit_422.hif", kRenderings / "hif-gen_10bit_422.png"},
        {"hif/gen_brand_heix.hif", kRenderings / "hif-gen_brand_heix.png"},
        {"hif/gen_brand_msf1.hif", kRenderings / "hif-gen_brand_heix.png"},  // same file, other brand
        {"cr2/IMG_5952.CR2", kRenderings / "cr2-IMG_5952.png"},
        {"crw/CRW_0113.crw", kRenderings / "crw-CRW_0113.png"},
        {"crw/CRW_0305.crw", kRenderings / "crw-CRW_0305.png"},
        {"dng/canon_eos_6d.dng", kRenderings / "dng-canon_eos_6d.png"},
    };
    for (const Case& c : cases) {
        Pixels reference, ours;
        std::string error;
        ASSERT_TRUE(Render(c.rendering, dir_, reference, error, c.side, c.side)) << error;
        ASSERT_TRUE(Render(kCorpus / c.sample, dir_, ours, error, reference.width, reference.height))
            << c.sample << ": " << error;
        const std::vector<double> e = MeanError(ours, reference);
        std::cout << "  " << c.sample << " vs " << c.rendering.filename().string() << " (" << reference.width << "x"
                  << reference.height << "): mean error R/G/B/A " << Format(e) << "\n";
        EXPECT_LE(*std::max_element(e.begin(), e.end()), 3.0) << c.sample << ": " << Format(e);
    }
}

// An EMF of a header and an end record only: it draws nothing.
std::string EmptyEmf() {
    std::string emf;
    auto put = [&](std::initializer_list<uint32_t> values) {
        for (uint32_t v : values)
            for (int b = 0; b < 4; ++b) emf.push_back(char(v >> (8 * b)));
    };
    put({1, 88, 0, 0, 9, 9, 0, 0, 265, 265, 0x464D4520, 0x10000, 108, 2, 1, 0, 0, 0, 1024, 768, 270, 203});
    put({14, 20, 0, 16, 20});
    return emf;
}

// A decode that worked but deserves a word reaches the error log, with the file's name.
TEST_F(CorpusSuite, DecoderNoticesReachTheErrorLog) {
    // The pixel data of this CR2 lies after its embedded preview: cut it off.
    const fs::path cut = dir_ / "IMG_5952-cut.cr2", empty = dir_ / "empty.emf";
    std::ofstream(cut, std::ios::binary) << ReadAll(kCorpus / "cr2/IMG_5952.CR2").substr(0, 3'000'000);
    std::ofstream(empty, std::ios::binary) << EmptyEmf();
    struct Case {
        fs::path file;
        const char* notice;
    };
    const Case cases[] = {
        {cut, "the embedded preview (1728x1152) was used"},
        {kCorpus / "hif/Canon.hif", "tone-mapped"},
        {empty, "empty picture"},
    };
    for (const Case& c : cases) {
        const size_t logged = ReadAll(dir_ / "Errorlog.txt").size();
        Converter converter;  // pixels are decoded when first needed: here, to be written
        ASSERT_TRUE(converter->ReadImage(c.file.c_str())) << c.file << ": " << converter->GetLastErrorText();
        ASSERT_TRUE(converter->WriteImage((dir_ / "notice.jpg").c_str())) << c.file << ": " << converter->GetLastErrorText();
        const std::string added = ReadAll(dir_ / "Errorlog.txt").substr(logged);
        EXPECT_NE(added.find("[warning] '" + c.file.filename().string() + "': "), std::string::npos) << added;
        EXPECT_NE(added.find(c.notice), std::string::npos) << c.file << ": " << added;
    }
    Converter plain;  // a decode with nothing to tell adds nothing
    const size_t logged = ReadAll(dir_ / "Errorlog.txt").size();
    ASSERT_TRUE(plain->ReadImage((kCorpus / "heic/example.heic").c_str()));
    ASSERT_TRUE(plain->WriteImage((dir_ / "plain.jpg").c_str()));
    EXPECT_EQ(ReadAll(dir_ / "Errorlog.txt").size(), logged);
}

// Cut in half, or with every fiftieth byte of its last two thirds flipped, a sample either still
// reads or fails with an error naming the file; nothing crashes or hangs.
TEST_F(CorpusSuite, DamagedSamplesFailCleanly) {
    for (const fs::path& sample : Samples()) {
        const std::string bytes = ReadAll(sample);
        std::string flipped = bytes;
        for (size_t i = flipped.size() / 3; i < flipped.size(); i += std::max<size_t>(1, flipped.size() / 50)) flipped[i] ^= 0x5A;
        for (const auto& [kind, damaged] : {std::pair{"cut", bytes.substr(0, bytes.size() / 2)}, std::pair{"flipped", flipped}}) {
            const fs::path copy = dir_ / (std::string(kind) + "-" + sample.filename().string());
            std::ofstream(copy, std::ios::binary) << damaged;
            Converter c;
            CImgInfo info{};
            if (!c->ReadImage(copy.c_str())) {
                EXPECT_NE(std::string(c->GetLastErrorText()).find(copy.filename().string()), std::string::npos)
                    << kind << " " << sample << ": " << c->GetLastErrorText();
            }
            c->ProbeImage(&info, copy.c_str(), 0, 0);
            fs::remove(copy);
        }
    }
}
