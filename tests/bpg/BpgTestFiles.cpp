/*
 * Locates the BPG corpus and loads its sample files and their PNG reference renderings, which
 * libpng's simplified API converts to 8-bit RGBA.
 */
#include "BpgTestFiles.h"

#include <png.h>

#include "SampleFolders.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace bpgtest {

std::string CorpusFolder() { return (norvale::test::CorpusDir() / "bpg").string(); }

// On failure it records a non-fatal test failure and returns an empty vector, so callers check for
// emptiness.
std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool ReadPng(const std::string& path, RgbaImage& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGBA;
    out.width = image.width;
    out.height = image.height;
    // The format is set to RGBA first, so PNG_IMAGE_SIZE counts four bytes per pixel.
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    const bool ok = png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

}  // namespace bpgtest
