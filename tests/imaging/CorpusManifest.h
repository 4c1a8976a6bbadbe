#pragma once
// What the shared sample folder's manifests say about each file: the listed pixel size, whether
// ImageMagick produced that listing, and whether the file is a stub or corrupt on purpose.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace quill::test {

struct Listed {
    uint32_t width = 0, height = 0;  // 0 when the manifest lists no size
    bool byImageMagick = false;      // the size is what ImageMagick's convert decoded
    bool undecodable = false;        // stub, truncated or corrupt on purpose
};

// Keyed "ext/name". MANIFEST.tsv: ext, file, source, license, bytes, pixel_size, decoded_by,
// notes. MANIFEST-formats.tsv: ext, ext/file, source, license, bytes, notes.
inline std::map<std::string, Listed> ReadManifests(const std::filesystem::path& corpus) {
    std::map<std::string, Listed> listed;
    for (const char* name : {"MANIFEST.tsv", "MANIFEST-formats.tsv"}) {
        std::ifstream in(corpus / name);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::vector<std::string> f;
            std::stringstream fields(line);
            for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
            if (f.size() < 6) continue;
            const bool full = f.size() >= 8;
            const std::string size = full ? f[5] : "";
            std::string notes = full ? f[7] : f[5];
            for (char& c : notes) c = char(std::tolower(uint8_t(c)));
            Listed entry;
            std::sscanf(size.c_str(), "%ux%u", &entry.width, &entry.height);
            entry.byImageMagick = full && f[6].rfind("convert", 0) == 0;
            entry.undecodable =
                size.find("not decodable") != std::string::npos || notes.rfind("stub", 0) == 0 || notes.rfind("corrupt", 0) == 0;
            listed[f[0] + "/" + std::filesystem::path(f[1]).filename().string()] = entry;
        }
    }
    // ImageMagick decodes this JPEG 2000 codestream from the grid origin and so cuts its image
    // offset (150, 300) off the right and bottom; the image area is 2592x1944.
    if (auto it = listed.find("j2k/Bretagne2_4.j2k"); it != listed.end()) it->second.width = 2592, it->second.height = 1944;
    // The Photo CD is listed at its 192x128 Base/16 thumbnail; ImageMagick's convert and identify
    // read its 768x512 Base image, and so does the module.
    for (const char* pcd : {"pcd/hopper.pcd", "pcds/hopper.pcds"})
        if (auto it = listed.find(pcd); it != listed.end()) it->second.width = 768, it->second.height = 512;
    return listed;
}

}  // namespace quill::test
