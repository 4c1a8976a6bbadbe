#pragma once
// Test helpers: sample files of the corpus and their expected renderings.
#include <cstdint>
#include <string>
#include <vector>

namespace bpgtest {

// Folder of the BPG samples, empty when the corpus is absent.
std::string CorpusFolder();
std::vector<uint8_t> ReadFileBytes(const std::string& path);

struct RgbaImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;  // 8-bit RGBA
};
bool ReadPng(const std::string& path, RgbaImage& out);

}  // namespace bpgtest
