/*
 * Finds the still image inside a LIVP's ZIP archive and returns its bytes with a kind hint. Unwrap
 * opens the caller's buffer in place through libzip and walks the entries once. It skips folders,
 * macOS resource entries, movie extensions and encrypted entries, sniffs the first 16 bytes of
 * each remaining entry with SniffStill, and keeps the largest still. Only that entry is then read
 * whole, after its declared size is checked against kMaxStillBytes and the deflate ratio bound.
 * The deleters close the archive and entry handles on every return path.
 */
#include "LivpUnwrapper.h"

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace quill {
namespace {

struct ZipCloser {
    // zip_discard closes the read-only archive without writing anything back.
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFileCloser>;

// Deflate cannot expand data by more than about 1032:1; a larger claim is a forged header.
constexpr uint64_t kMaxDeflateRatio = 1032;

// Returns the lowercased text after the last dot of the base name, e.g. "Live/IMG_1.HEIC" gives
// "heic"; a name with no dot, or a dot only in a directory part as in "a.b/c", gives empty.
std::string LowerExtension(const std::string& name) {
    const size_t dot = name.rfind('.');
    const size_t slash = name.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

// rfind(prefix, 0) == 0 is a prefix test; directory entries, anything under __MACOSX/ and base
// names starting with "._" are skipped.
bool IsIgnoredName(const std::string& name) {
    if (name.empty() || name.back() == '/') return true;  // directory
    if (name.rfind("__MACOSX/", 0) == 0) return true;
    const size_t slash = name.rfind('/');
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    return base.rfind("._", 0) == 0;
}

bool IsMovieExtension(const std::string& ext) { return ext == "mov" || ext == "mp4" || ext == "m4v"; }

std::string ZipError(zip_t* z) { return z ? zip_strerror(z) : "unknown error"; }

// Reads up to `limit` bytes of an entry; `out` receives what was read.
bool ReadEntry(zip_t* z, zip_uint64_t index, uint64_t limit, std::string& out, std::string& error) {
    ZipFilePtr f(zip_fopen_index(z, index, 0));
    if (!f) {
        error = "cannot open LIVP entry " + std::to_string(index) + ": " + ZipError(z);
        return false;
    }
    // The buffer is sized to the limit up front and shrunk to what arrived, so an entry shorter
    // than the limit yields fewer bytes rather than an error; callers that need every byte compare
    // the size themselves.
    out.resize(size_t(limit));
    uint64_t done = 0;
    while (done < limit) {
        const zip_int64_t n = zip_fread(f.get(), out.data() + done, limit - done);
        if (n < 0) {
            error = "cannot read LIVP entry " + std::to_string(index) + ": " + zip_file_strerror(f.get());
            return false;
        }
        // zip_fread returns 0 at the end of the entry.
        if (n == 0) break;
        done += uint64_t(n);
    }
    out.resize(size_t(done));
    return true;
}

// The best still so far; index and size stay 0 and kind empty until one is found.
struct Candidate {
    zip_uint64_t index = 0;
    uint64_t size = 0;
    std::string kind;
};

}  // namespace

std::string LivpUnwrapper::SniffStill(const uint8_t* head, size_t size) {
    // JPEG is recognised by SOI followed by the start of the next marker. The ISO-BMFF branch
    // reads only the major brand after the leading ftyp box, so movies with other brands give
    // empty.
    if (size >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return "jpg";
    if (size >= 8 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0) return "png";
    if (size >= 12 && std::memcmp(head + 4, "ftyp", 4) == 0) {
        const std::string brand(reinterpret_cast<const char*>(head + 8), 4);
        if (brand == "avif" || brand == "avis") return "avif";
        if (brand == "heic" || brand == "heix" || brand == "heim" || brand == "heis" || brand == "mif1" || brand == "msf1")
            return "heic";
    }
    return {};
}

bool LivpUnwrapper::Unwrap(const uint8_t* data, size_t size, std::string& out, std::string& extensionHint, std::string& error) {
    // The ZIP local header signature is checked before libzip touches the data.
    if (size < 4 || std::memcmp(data, "PK\x03\x04", 4) != 0) {
        error = "not a LIVP/ZIP file: no ZIP local header at byte 0";
        return false;
    }
    zip_error_t zerr;
    zip_error_init(&zerr);
    // The 0 tells libzip not to free `data`, which stays owned by the caller and must outlive the
    // archive.
    zip_source_t* src = zip_source_buffer_create(data, size, 0, &zerr);
    if (!src) {
        error = std::string("cannot read LIVP archive: ") + zip_error_strerror(&zerr);
        zip_error_fini(&zerr);
        return false;
    }
    ZipPtr zip(zip_open_from_source(src, ZIP_RDONLY, &zerr));
    if (!zip) {
        error = std::string("cannot open LIVP archive: ") + zip_error_strerror(&zerr);
        // On failure zip_open_from_source leaves the source to the caller, so it is freed here; on
        // success the archive owns it.
        zip_source_free(src);
        zip_error_fini(&zerr);
        return false;
    }
    zip_error_fini(&zerr);

    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    // A negative count is libzip's error value.
    if (count < 0 || uint64_t(count) > kMaxEntries) {
        error = "LIVP archive lists " + std::to_string(count) + " entries (limit " + std::to_string(kMaxEntries) + ")";
        return false;
    }
    Candidate best;
    bool sawEncrypted = false;
    for (zip_uint64_t i = 0; i < zip_uint64_t(count); ++i) {
        zip_stat_t st;
        // Entries without a known name or size are skipped rather than failing the whole archive.
        if (zip_stat_index(zip.get(), i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE)) continue;
        const std::string name = st.name;
        if (IsIgnoredName(name) || IsMovieExtension(LowerExtension(name))) continue;
        // An encrypted entry is not read; remembering it lets the error say why no still was
        // found.
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
            sawEncrypted = true;
            continue;
        }
        std::string head;
        // A read failure on any entry aborts the whole unwrap with `error` already set.
        if (!ReadEntry(zip.get(), i, std::min<uint64_t>(st.size, 16), head, error)) return false;
        const std::string kind = SniffStill(reinterpret_cast<const uint8_t*>(head.data()), head.size());
        // Only a strictly larger size wins, so among equal sizes the first listed entry is kept.
        if (!kind.empty() && st.size > best.size) best = {i, st.size, kind};
    }
    if (best.kind.empty()) {
        error = sawEncrypted ? "LIVP still image is encrypted" : "LIVP contains no still image";
        return false;
    }

    zip_stat_t st;
    zip_stat_index(zip.get(), best.index, 0, &st);
    // Without a known compressed size, the whole archive length serves as its bound.
    const uint64_t compressed = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : size;
    // Stored entries cannot exceed their compressed size; deflated ones may grow by
    // kMaxDeflateRatio plus 1024 bytes of slack, e.g. 102400 compressed bytes allow 102400 * 1032
    // + 1024 = 105677824.
    const uint64_t ratioLimit = st.comp_method == ZIP_CM_STORE ? compressed : compressed * kMaxDeflateRatio + 1024;
    if (best.size > kMaxStillBytes || best.size > ratioLimit) {
        error = "LIVP still '" + std::string(st.name) + "' claims " + std::to_string(best.size) + " bytes from " +
            std::to_string(compressed) + " compressed (limit " + std::to_string(std::min(kMaxStillBytes, ratioLimit)) + ")";
        return false;
    }
    if (!ReadEntry(zip.get(), best.index, best.size, out, error)) return false;
    // A short read means the entry ended before the size its header claimed.
    if (out.size() != best.size) {
        error = "LIVP still '" + std::string(st.name) + "' is truncated: " + std::to_string(out.size()) + " of " +
            std::to_string(best.size) + " bytes";
        return false;
    }
    extensionHint = best.kind;
    return true;
}

}  // namespace quill
