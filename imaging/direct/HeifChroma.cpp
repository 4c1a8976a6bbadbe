#include "HeifChroma.h"

#include <cstring>

namespace quill {
namespace {

enum class Chroma { None, Mono, C420, C422, C444, Mixed };  // Mixed: boxes disagree or are broken

struct Box {
    const uint8_t* body = nullptr;  // after the header
    size_t size = 0;                // of the body
    char type[4] = {};
};

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Reads the box at `at` within [data, end); false when it does not fit.
bool ReadBox(const uint8_t* at, const uint8_t* end, Box& box) {
    if (end - at < 8) return false;
    uint64_t size = Be32(at);
    size_t header = 8;
    if (size == 1) {
        if (end - at < 16) return false;
        size = uint64_t(Be32(at + 8)) << 32 | Be32(at + 12);
        header = 16;
    } else if (size == 0) {
        size = uint64_t(end - at);
    }
    if (size < header || size > uint64_t(end - at)) return false;
    std::memcpy(box.type, at + 4, 4);
    box.body = at + header;
    box.size = size_t(size) - header;
    return true;
}

struct Findings {
    Chroma chroma = Chroma::None;
    bool quarterTurn = false;
};

// Monochrome configurations belong to alpha and depth planes (or to a grey picture, which the
// JPEG writer stores as one component anyway): they say nothing about the colour image.
void Note(Findings& found, Chroma chroma) {
    if (chroma == Chroma::Mono) return;
    if (found.chroma == Chroma::None)
        found.chroma = chroma;
    else if (found.chroma != chroma)
        found.chroma = Chroma::Mixed;
}

Chroma FromHvcC(const Box& box) {
    if (box.size < 17) return Chroma::Mixed;
    switch (box.body[16] & 3) {
    case 0:
        return Chroma::Mono;
    case 1:
        return Chroma::C420;
    case 2:
        return Chroma::C422;
    default:
        return Chroma::C444;
    }
}

Chroma FromAv1C(const Box& box) {
    if (box.size < 3) return Chroma::Mixed;
    const uint8_t flags = box.body[2];
    if (flags & 0x10) return Chroma::Mono;
    const bool x = flags & 0x08, y = flags & 0x04;
    if (x && y) return Chroma::C420;
    if (x) return Chroma::C422;
    return y ? Chroma::Mixed : Chroma::C444;
}

// The item properties: every coding configuration and rotation the file declares.
void ScanProperties(const uint8_t* at, const uint8_t* end, Findings& found) {
    Box box;
    for (; ReadBox(at, end, box); at = box.body + box.size) {
        if (!std::memcmp(box.type, "hvcC", 4))
            Note(found, FromHvcC(box));
        else if (!std::memcmp(box.type, "av1C", 4))
            Note(found, FromAv1C(box));
        else if (!std::memcmp(box.type, "irot", 4) && box.size >= 1)
            found.quarterTurn |= (box.body[0] & 1) != 0;
    }
}

// Descends meta -> iprp -> ipco; `depth` says which of them `at` is inside.
void Scan(const uint8_t* at, const uint8_t* end, int depth, Findings& found) {
    static const char* const kPath[] = {"meta", "iprp", "ipco"};
    Box box;
    for (; ReadBox(at, end, box); at = box.body + box.size) {
        if (std::memcmp(box.type, kPath[depth], 4) != 0) continue;
        const uint8_t* body = box.body + (depth == 0 ? 4 : 0);  // meta is a full box
        if (body > box.body + box.size) return;
        if (depth == 2)
            ScanProperties(body, box.body + box.size, found);
        else
            Scan(body, box.body + box.size, depth + 1, found);
    }
}

}  // namespace

LumaSampling HeifLumaSampling(const uint8_t* data, size_t size) {
    if (!data) return {};
    Findings found;
    Scan(data, data + size, 0, found);
    switch (found.chroma) {
    case Chroma::C420:
        return {2, 2};
    case Chroma::C422:
        return found.quarterTurn ? LumaSampling{1, 2} : LumaSampling{2, 1};
    case Chroma::C444:
        return {1, 1};
    default:
        return {};
    }
}

}  // namespace quill
