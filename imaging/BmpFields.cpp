/*
 * Refuses a file that starts with "BM" and is at least 18 bytes long when the header size stored
 * little-endian at offset 14 is not in a fixed list; any other input gets an empty reason and may
 * be read.
 */
#include "BmpFields.h"

#include <cstring>

namespace quill {
namespace {

uint32_t Le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Le32(const uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }

bool IsBmp(const uint8_t* data, size_t size) { return size >= 18 && std::memcmp(data, "BM", 2) == 0; }

}  // namespace

std::string BmpFields::Refusal(const uint8_t* data, size_t size) {
    if (!IsBmp(data, size)) return {};
    const uint32_t header = Le32(data + 14);
    for (uint32_t known : {12u, 16u, 40u, 52u, 56u, 64u, 108u, 124u})
        if (header == known) return {};
    return "BMP header size " + std::to_string(header) + " is not one of any BMP version";
}

}  // namespace quill
