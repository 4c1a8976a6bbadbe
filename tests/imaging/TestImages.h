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
inline std::string WritePam(const std::filesystem::path& path, uint32_t width, uint32_t height, bool alpha,
                            bool depth16) {
    const uint32_t channels = alpha ? 4 : 3;
    std::ofstream out(path, std::ios::binary);
    out << "P7\nWIDTH " << width << "\nHEIGHT " << height << "\nDEPTH " << channels << "\nMAXVAL "
        << (depth16 ? 65535 : 255) << "\nTUPLTYPE " << (alpha ? "RGB_ALPHA" : "RGB") << "\nENDHDR\n";
    std::string row;
    for (uint32_t y = 0; y < height; ++y) {
        row.clear();
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t v[4] = {x * 65535u / (width > 1 ? width - 1 : 1), y * 65535u / (height > 1 ? height - 1 : 1),
                             ((x ^ y) & 16) ? 52000u : 9000u, 65535u - (x * 40000u / (width > 1 ? width : 1))};
            for (uint32_t c = 0; c < channels; ++c) {
                if (depth16) row.push_back(char(v[c] >> 8)), row.push_back(char(v[c] & 0xFF));
                else row.push_back(char(v[c] >> 8));
            }
        }
        out.write(row.data(), std::streamsize(row.size()));
    }
    return path.string();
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
