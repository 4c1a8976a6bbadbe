/*
 * Builds small ZIP archives in memory with libzip, passes them to LivpUnwrapper and checks that
 * the still image comes back byte for byte with a format hint of "jpg" or "heic". Failing archives
 * must return false with a message. Corpus files must match their extracted copies and decode to
 * the manifest's size. Each Member points at one of the constant byte strings below, and MakeZip
 * turns a list of members into archive bytes.
 */
#include "LivpUnwrapper.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdio>

#include "FormatTestSupport.h"
#include "HeifDecoder.h"

namespace quill {
namespace {
using namespace quill::test;

const std::string kJpeg = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(200, 'j');
// 5004 bytes against kJpeg's 204, so a test can tell whether the larger of two stills was picked.
const std::string kBigJpeg = std::string("\xFF\xD8\xFF\xE1", 4) + std::string(5000, 'J');
// At 8012 bytes the movie is the largest member, so choosing the largest entry of any kind would
// return it instead of a still.
const std::string kMovie = std::string("\0\0\0\x14"
                                       "ftypqt  ",
                                       12) +
    std::string(8000, 'm');
const std::string kHeic = std::string("\0\0\0\x18"
                                      "ftypheic",
                                      12) +
    std::string(300, 'h');

// bytes is not owned and must stay valid until MakeZip has closed the archive, because libzip
// reads it only then.
struct Member {
    std::string name;
    const std::string* bytes;
    bool deflate = false;
};

// Writes a ZIP archive in memory with libzip.
std::string MakeZip(const std::vector<Member>& members) {
    zip_error_t err;
    zip_error_init(&err);
    // The buffer source starts empty; zip_source_keep takes an extra reference so that zip_close,
    // which releases the archive's source, leaves it alive to be read back.
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &err);
    zip_source_keep(src);
    zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &err);
    for (const auto& m : members) {
        // A freep of 0 means libzip neither copies nor frees the member bytes.
        zip_source_t* s = zip_source_buffer(za, m.bytes->data(), m.bytes->size(), 0);
        const zip_int64_t i = zip_file_add(za, m.name.c_str(), s, ZIP_FL_OVERWRITE);
        zip_set_file_compression(za, zip_uint64_t(i), m.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    }
    // The archive is written into src only here, so its bytes can be read only after this call.
    zip_close(za);
    std::string out;
    // Seeking to the end and telling gives the archive's size before reading it all from the
    // start.
    zip_source_open(src);
    zip_source_seek(src, 0, SEEK_END);
    out.resize(size_t(zip_source_tell(src)));
    zip_source_seek(src, 0, SEEK_SET);
    zip_source_read(src, out.data(), out.size());
    zip_source_close(src);
    zip_source_free(src);
    zip_error_fini(&err);
    return out;
}

bool Unwrap(const std::string& file, std::string& out, std::string& hint, std::string& error) {
    return LivpUnwrapper().Unwrap(reinterpret_cast<const uint8_t*>(file.data()), file.size(), out, hint, error);
}

// In the decoy case both "._" entries hold the larger JPEG, so if they were not skipped the
// largest-still rule would return kBigJpeg instead of kJpeg.
TEST(LivpUnwrapper, PicksTheStillByContent) {
    const struct {
        const char* name;
        std::vector<Member> members;
        const std::string* still;
        const char* hint;
    } cases[] = {
        {"stored JPEG and movie", {{"IMG_1.JPG.jpeg", &kJpeg}, {"IMG_1.JPG.mov", &kMovie}}, &kJpeg, "jpg"},
        {"deflated members", {{"IMG_1.JPG.jpeg", &kJpeg, true}, {"IMG_1.JPG.mov", &kMovie, true}}, &kJpeg, "jpg"},
        {"upper-case extension", {{"IMG_1.JPEG", &kJpeg}, {"IMG_1.MOV", &kMovie}}, &kJpeg, "jpg"},
        {"HEIC still", {{"IMG_2.HEIC.heic", &kHeic}, {"IMG_2.HEIC.mov", &kMovie}}, &kHeic, "heic"},
        {"macOS resource-fork decoy is ignored",
         {{"__MACOSX/._IMG.jpeg", &kBigJpeg}, {"._IMG.jpeg", &kBigJpeg}, {"IMG.jpeg", &kJpeg}},
         &kJpeg,
         "jpg"},
        {"misnamed still found by content", {{"still.bin", &kHeic}, {"clip.mov", &kMovie}}, &kHeic, "heic"},
        {"largest of several stills", {{"a.jpg", &kJpeg}, {"b.jpg", &kBigJpeg}, {"c.mov", &kMovie}}, &kBigJpeg, "jpg"},
    };
    for (const auto& c : cases) {
        std::string out, hint, error;
        ASSERT_TRUE(Unwrap(MakeZip(c.members), out, hint, error)) << c.name << ": " << error;
        EXPECT_EQ(out, *c.still) << c.name;
        EXPECT_EQ(hint, c.hint) << c.name;
    }
}

TEST(LivpUnwrapper, FailsCleanlyOnBadArchives) {
    const std::string good = MakeZip({{"IMG.jpeg", &kBigJpeg}, {"IMG.mov", &kMovie}});
    // The stored still's uncompressed size in the central directory, raised far above its data.
    std::string forged = good;
    // Offset 24 in a central directory header is the 4-byte little-endian uncompressed size, and
    // +3 is its top byte, so 0x7f lifts the size of the first entry, IMG.jpeg, above two thousand
    // million bytes.
    const size_t central = forged.find(std::string("PK\x01\x02", 4));
    forged[central + 24 + 3] = '\x7f';
    const struct {
        const char* name;
        std::string file;
        const char* expected;
    } cases[] = {
        {"empty", "", "not a LIVP/ZIP"},
        {"a JPEG, not a ZIP", kJpeg, "not a LIVP/ZIP"},
        {"no still", MakeZip({{"IMG.mov", &kMovie}, {"notes.txt", &kMovie}}), "no still image"},
        {"truncated archive", good.substr(0, good.size() / 2), "cannot open LIVP archive"},
        {"forged entry size", forged, "LIVP"},
    };
    for (const auto& c : cases) {
        std::string out, hint, error;
        EXPECT_FALSE(Unwrap(c.file, out, hint, error)) << c.name;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.name << ": " << error;
    }
}

TEST(LivpUnwrapper, CorpusStillsMatchTheirExtractedCopies) {
    NORVALE_SKIP_WITHOUT_CORPUS();
    size_t compared = 0;
    for (const auto& path : CorpusFiles("livp")) {
        std::string still, hint, error;
        ASSERT_TRUE(Unwrap(ReadFile(path), still, hint, error)) << path << ": " << error;
        const std::string stem = path.stem().string();
        // The expected copy is named from the archive's stem plus the hint, e.g. IMG_1.livp gives
        // expected/IMG_1.still.jpg.
        const auto expected = path.parent_path() / "expected" / (stem + ".still." + hint);
        if (std::filesystem::exists(expected)) {
            EXPECT_EQ(still, ReadFile(expected)) << path;
            ++compared;
        }
        // The still decodes, and to the size the manifest gives (67x45 for the generated pair).
        const Size size = ManifestSize("livp", path.filename().string());
        Rgba decoded;
        if (hint == "heic") {
            PixelBuffer image;
            ASSERT_TRUE(
                HeifDecoder().Decode(reinterpret_cast<const uint8_t*>(still.data()), still.size(), image, nullptr, {}, error))
                << error;
            decoded = ToRgba(image);
        } else {
            decoded = ReadWithMagick(still);
        }
        // A zero width or height from the manifest means the generated 67x45 pair.
        EXPECT_EQ(decoded.width, size.width ? size.width : 67) << path;
        EXPECT_EQ(decoded.height, size.height ? size.height : 45) << path;
    }
    ExpectRanOver(compared, CorpusDir() / "livp", "compared with their expected/*.still.* copies");
}

}  // namespace
}  // namespace quill
