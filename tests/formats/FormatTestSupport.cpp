/*
 * Implements the shared test helpers. Manifest lookups scan MANIFEST.tsv from the top on every
 * call and return the first row matching extension and file name. Pixel comparisons go through
 * 8-bit RGBA. ToRgba converts our buffers, ReadWithMagick reads reference files with ImageMagick,
 * and MeanDifference scores two such images. DecodeBase64 lends ImageMagick's decoder to tests
 * that carry inline data.
 */
#include "FormatTestSupport.h"

#include <magick/MagickCore.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

namespace quill::test {
namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // ADD_FAILURE is non-fatal: the caller gets an empty string and the test goes on.
    if (!in) {
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

namespace {
// Returns the row's tab-separated columns: 0 is the extension, 1 the file name, 5 the size and 7
// the optional notes. Rows with fewer than six columns are skipped. A missing manifest or unlisted
// file gives an empty vector.
std::vector<std::string> ManifestRow(const std::string& ext, const std::string& file) {
    std::ifstream in(CorpusDir() / "MANIFEST.tsv");
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> cols;
        std::stringstream s(line);
        std::string c;
        while (std::getline(s, c, '\t')) cols.push_back(c);
        if (cols.size() >= 6 && cols[0] == ext && cols[1] == file) return cols;
    }
    return {};
}
}  // namespace

Size ManifestSize(const std::string& ext, const std::string& file) {
    const auto row = ManifestRow(ext, file);
    Size s;
    if (row.empty()) return s;
    unsigned w = 0, h = 0;
    char tail = 0;
    // Text after "WxH" is allowed, since two converted numbers are enough. A size column such as
    // "stub" converts nothing, so width stays 0.
    if (std::sscanf(row[5].c_str(), "%ux%u%c", &w, &h, &tail) >= 2) s = {w, h};
    return s;
}

bool ManifestSaysUndecodable(const std::string& ext, const std::string& file) {
    const auto row = ManifestRow(ext, file);
    // Unlisted files count as undecodable only when their name contains "corrupt".
    if (row.empty()) return file.find("corrupt") != std::string::npos;
    const std::string notes = row.size() > 7 ? row[7] : "";
    return row[5].find("not decodable") != std::string::npos || notes.find("NOT DECODABLE") != std::string::npos;
}

Rgba ToRgba(const PixelBuffer& image) {
    Rgba r{image.width, image.height, std::vector<uint8_t>(size_t(image.width) * image.height * 4)};
    const size_t n = size_t(image.width) * image.height;
    for (size_t i = 0; i < n; ++i) {
        uint8_t s[4] = {0, 0, 0, 255};
        for (uint32_t c = 0; c < image.channels; ++c) {
            const size_t at = i * image.channels + c;
            // Samples over 8 bits are scaled to 8 with rounding. 65535 gives 65663/257 = 255, and
            // 32896 gives 33024/257 = 128.
            s[c] = image.depth > 8 ? uint8_t((image.Samples16()[at] + 128) / 257) : image.data[at];
        }
        // Grey is copied into G and B. With two channels the second one is alpha. Three channels
        // keep the 255 default, and four copy their own alpha.
        if (image.channels <= 2) {  // grey (+alpha)
            s[3] = image.channels == 2 ? s[1] : 255;
            s[1] = s[2] = s[0];
        }
        std::copy(s, s + 4, &r.px[i * 4]);
    }
    return r;
}

Rgba ReadWithMagick(const std::string& bytes, const std::string& magick) {
    static std::once_flag once;
    // ImageMagick is set up once per process, on the first call from any thread.
    std::call_once(once, [] { MagickCoreGenesis("formats_tests", MagickFalse); });
    Rgba r;
    ImageInfo* info = AcquireImageInfo();
    ExceptionInfo* ex = AcquireExceptionInfo();
    // A "BMP:" style prefix in the filename makes BlobToImage use that coder instead of guessing
    // from the bytes.
    if (!magick.empty()) std::snprintf(info->filename, MaxTextExtent, "%s:", magick.c_str());
    Image* image = BlobToImage(info, bytes.data(), bytes.size(), ex);
    if (image) {
        // Some coders (HEIC) hand over YCbCr; compare in sRGB.
        if (image->colorspace != sRGBColorspace && image->colorspace != GRAYColorspace)
            TransformImageColorspace(image, sRGBColorspace);
        r.width = uint32_t(image->columns);
        r.height = uint32_t(image->rows);
        r.px.resize(size_t(r.width) * r.height * 4);
        // Without an alpha channel IM6 leaves the opacity samples undefined: export RGB only.
        const bool alpha = image->matte != MagickFalse;
        std::vector<uint8_t> rgb(size_t(r.width) * r.height * 3);
        if (!ExportImagePixels(image, 0, 0, r.width, r.height, alpha ? "RGBA" : "RGB", CharPixel,
                               alpha ? r.px.data() : rgb.data(), ex)) {
            // A failed export returns an empty image (width 0), which MeanDifference scores as
            // 255.
            r = {};
        } else if (!alpha) {
            for (size_t i = 0; i < size_t(r.width) * r.height; ++i) {
                std::copy(&rgb[i * 3], &rgb[i * 3 + 3], &r.px[i * 4]);
                r.px[i * 4 + 3] = 255;
            }
        }
        DestroyImage(image);
    }
    DestroyExceptionInfo(ex);
    DestroyImageInfo(info);
    return r;
}

std::string DecodeBase64(const std::string& text) {
    size_t n = 0;
    unsigned char* bytes = Base64Decode(text.c_str(), &n);
    // Base64Decode's buffer is ImageMagick memory, so it is copied out and released with
    // RelinquishMagickMemory.
    std::string out(reinterpret_cast<char*>(bytes), n);
    RelinquishMagickMemory(bytes);
    return out;
}

double MeanDifference(const Rgba& a, const Rgba& b) {
    // An empty image scores as the maximum difference, so a failed read can never pass as equal.
    if (a.width != b.width || a.height != b.height || a.px.empty()) return 255;
    double sum = 0;
    for (size_t i = 0; i < a.px.size(); i += 4) {
        // Colours are weighted by their own alpha and alpha is compared directly. Opaque red
        // against fully transparent red gives 255 for red plus 255 for alpha, and over one pixel's
        // 4 samples that is 127.5.
        const double wa = a.px[i + 3] / 255.0, wb = b.px[i + 3] / 255.0;
        for (int c = 0; c < 3; ++c) sum += std::abs(a.px[i + c] * wa - b.px[i + c] * wb);
        sum += std::abs(int(a.px[i + 3]) - int(b.px[i + 3]));
    }
    // The divisor counts all four samples of each pixel, alpha included.
    return sum / double(a.px.size());
}

}  // namespace quill::test
