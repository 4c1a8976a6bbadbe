#pragma once
// Shared helpers of the format tests: corpus files, the manifest's pixel sizes, and a reference
// reader (ImageMagick) for expected renderings and for files our unwrappers hand on.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "PixelBuffer.h"
#include "SampleFolders.h"

namespace quill::test {

using norvale::test::CorpusDir;
using norvale::test::CorpusFiles;
using norvale::test::ExpectRanOver;

// The whole file; fails the running test, naming the file, when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
// "WxH" from MANIFEST.tsv for corpus/<ext>/<file>; width 0 when the file is not listed with a
// plain size (stubs, or files listed only in MANIFEST-formats.tsv).
struct Size {
    uint32_t width = 0;
    uint32_t height = 0;
};
Size ManifestSize(const std::string& ext, const std::string& file);
// True when the manifest marks the file as a stub or corrupt sample that cannot decode.
bool ManifestSaysUndecodable(const std::string& ext, const std::string& file);

// 8-bit RGBA pixels, for comparisons.
struct Rgba {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> px;
};
Rgba ToRgba(const PixelBuffer& image);
// Decodes with ImageMagick; `magick` may force the coder ("BMP"). Empty on failure.
Rgba ReadWithMagick(const std::string& bytes, const std::string& magick = "");
std::string DecodeBase64(const std::string& text);
// Mean absolute difference over all RGBA samples; alpha-weighted colour so that invisible
// pixels' colours do not count. 255 when the sizes differ.
double MeanDifference(const Rgba& a, const Rgba& b);

}  // namespace quill::test
