// The chroma subsampling read from a HEIF/AVIF container's configuration boxes, built here byte
// by byte: which boxes count, and that damaged containers give "unknown" instead of a guess.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HeifChroma.h"

using quill::HeifLumaSampling;

namespace {

using Bytes = std::string;

Bytes Box(const char* type, const Bytes& body) {
    const uint32_t size = uint32_t(body.size() + 8);
    Bytes out{char(size >> 24), char(size >> 16), char(size >> 8), char(size)};
    return out + type + body;
}

// An hvcC body whose chroma_format_idc is `idc`.
Bytes HvcC(int idc) {
    Bytes body(23, '\0');
    body[0] = 1;
    body[16] = char(0xFC | idc);
    return Box("hvcC", body);
}

// An av1C body with the given subsampling bits (and monochrome flag).
Bytes Av1C(bool x, bool y, bool mono = false) {
    return Box("av1C", Bytes{char(0x81), 0, char((mono ? 0x10 : 0) | (x ? 0x08 : 0) | (y ? 0x04 : 0)), 0});
}

Bytes Irot(int quarterTurns) { return Box("irot", Bytes(1, char(quarterTurns))); }

Bytes File(const Bytes& properties) {
    const Bytes ftyp = Box("ftyp", Bytes("heic") + Bytes(4, '\0') + "mif1heic");
    return ftyp + Box("meta", Bytes(4, '\0') + Box("hdlr", Bytes(20, '\0')) + Box("iprp", Box("ipco", properties)));
}

struct Sampling {
    int h, v;
};

}  // namespace

TEST(HeifChroma, LumaSamplingFollowsTheCodingConfiguration) {
    struct Case {
        const char* what;
        Bytes file;
        Sampling expected;
    };
    const Case cases[] = {
        {"HEVC 4:2:0", File(HvcC(1)), {2, 2}},
        {"HEVC 4:2:2", File(HvcC(2)), {2, 1}},
        {"HEVC 4:2:2 turned a quarter", File(HvcC(2) + Irot(1)), {1, 2}},
        {"HEVC 4:2:0 turned a half", File(HvcC(1) + Irot(2)), {2, 2}},
        {"HEVC 4:4:4", File(HvcC(3)), {1, 1}},
        {"HEVC grey", File(HvcC(0)), {0, 0}},
        {"4:2:0 picture with a grey alpha plane", File(HvcC(1) + HvcC(0)), {2, 2}},
        {"tiles and thumbnail agreeing", File(HvcC(1) + HvcC(1)), {2, 2}},
        {"picture and thumbnail disagreeing", File(HvcC(1) + HvcC(3)), {0, 0}},
        {"AV1 4:2:0", File(Av1C(true, true)), {2, 2}},
        {"AV1 4:2:2", File(Av1C(true, false)), {2, 1}},
        {"AV1 4:4:4 with a grey alpha plane", File(Av1C(false, false) + Av1C(true, true, true)), {1, 1}},
        {"no configuration box", File(Box("ispe", Bytes(12, '\0'))), {0, 0}},
        {"hvcC too short to hold the chroma format", File(Box("hvcC", Bytes(10, '\0'))), {0, 0}},
        {"not a container", Bytes("\xFF\xD8\xFF\xE0 plain JPEG bytes"), {0, 0}},
        {"empty", Bytes(), {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto* data = reinterpret_cast<const uint8_t*>(c.file.data());
        const quill::LumaSampling got = HeifLumaSampling(data, c.file.size());
        EXPECT_EQ(got.h, c.expected.h);
        EXPECT_EQ(got.v, c.expected.v);
    }
}

// Every prefix of a valid file, and a box claiming more bytes than the file holds, parse safely.
TEST(HeifChroma, CutOrLyingContainersAreUnknown) {
    const Bytes file = File(HvcC(1));
    for (size_t n = 0; n < file.size(); ++n) {
        const quill::LumaSampling got = HeifLumaSampling(reinterpret_cast<const uint8_t*>(file.data()), n);
        EXPECT_EQ(got.h, 0) << n << " bytes";
    }
    Bytes lying = file;
    lying[file.find("meta") - 4] = char(0x7F);  // meta's size far past the end
    EXPECT_EQ(HeifLumaSampling(reinterpret_cast<const uint8_t*>(lying.data()), lying.size()).h, 0);
}
