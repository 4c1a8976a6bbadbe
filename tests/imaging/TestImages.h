#pragma once
// Reference images for the imaging tests, written as PAM files (a trivial format whose bytes
// the tests control exactly) into a fresh temporary folder.
#include <cstdint>
#include <filesystem>
#include <unistd.h>
#include <fstream>
#include <string>

namespace quill::test {

// A gradient with varying alpha; 16-bit samples when depth16 is set.
inline std::string WritePam(const std::filesystem::path& path, uint32_t width, uint32_t height, bool alpha, bool depth16) {
    const uint32_t channels = alpha ? 4 : 3;
    std::ofstream out(path, std::ios::binary);
    out << "P7\nWIDTH " << width << "\nHEIGHT " << height << "\nDEPTH " << channels << "\nMAXVAL " << (depth16 ? 65535 : 255)
        << "\nTUPLTYPE " << (alpha ? "RGB_ALPHA" : "RGB") << "\nENDHDR\n";
    std::string row;
    for (uint32_t y = 0; y < height; ++y) {
        row.clear();
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t v[4] = {x * 65535u / (width > 1 ? width - 1 : 1), y * 65535u / (height > 1 ? height - 1 : 1),
                             ((x ^ y) & 16) ? 52000u : 9000u, 65535u - (x * 40000u / (width > 1 ? width : 1))};
            for (uint32_t c = 0; c < channels; ++c) {
                if (depth16)
                    row.push_back(char(v[c] >> 8)), row.push_back(char(v[c] & 0xFF));
                else
                    row.push_back(char(v[c] >> 8));
            }
        }
        out.write(row.data(), std::streamsize(row.size()));
    }
    return path.string();
}

// A small but valid ICC profile (v4 display class, a white point and a private tag of noise)
// for `colourSpace` ("RGB " or "GRAY"): PNG readers drop profiles that are malformed, of the
// wrong space, or compress to less than a few dozen bytes (libpng's iCCP "too short").
inline std::string MinimalIcc(const char* colourSpace) {
    std::string icc(576, '\0');
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) icc[at + size_t(i)] = char(v >> (24 - 8 * i));
    };
    auto put4cc = [&](size_t at, const char* text) { icc.replace(at, 4, text, 4); };
    put32(0, uint32_t(icc.size()));
    put32(8, 0x04300000);
    put4cc(12, "mntr");
    put4cc(16, colourSpace);
    put4cc(20, "XYZ ");
    put4cc(36, "acsp");
    const uint32_t d50[3] = {0xF6D6, 0x10000, 0xD32D};
    for (int i = 0; i < 3; ++i) put32(68 + 4 * size_t(i), d50[i]);
    put32(128, 2);
    put4cc(132, "wtpt"), put32(136, 156), put32(140, 20);
    put4cc(144, "zzzz"), put32(148, 176), put32(152, 400);
    put4cc(156, "XYZ ");
    for (int i = 0; i < 3; ++i) put32(164 + 4 * size_t(i), d50[i]);
    uint32_t noise = 12345;
    for (size_t i = 176; i < icc.size(); ++i) icc[i] = char((noise = noise * 1103515245u + 12345u) >> 24);
    return icc;
}

inline std::filesystem::path FreshDir(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() / ("norvale-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

inline std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace quill::test
