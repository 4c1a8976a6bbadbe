#pragma once
// Test helpers: sample files of the corpus and their expected renderings.
#include <cstdint>
#include <string>
#include <vector>

namespace bpgtest {

// Folder of the BPG samples in the sample folder.
std::string CorpusFolder();
// The whole file; fails the running test, naming the file, when it cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::string& path);

struct RgbaImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;  // 8-bit RGBA
};
bool ReadPng(const std::string& path, RgbaImage& out);

}  // namespace bpgtest
