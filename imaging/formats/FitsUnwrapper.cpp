/*
 * Detects a FITS file with an empty primary array and a later tile-compressed image HDU, and
 * rewrites that image as a plain FITS file in memory using cfitsio. Claims and Unwrap both open
 * the bytes read-only through OpenMemory and seek with FindCompressedImage. Unwrap then bounds the
 * image size, decompresses into a growing memory file and copies out the written blocks.
 */
#include "FitsUnwrapper.h"

#include <fitsio.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace quill {
namespace {

constexpr uint64_t kMaxBytes = 2ull << 30;  // the decompressed image, before ImageMagick reads it

// Lets unique_ptr close the file; any close error is dropped.
struct FitsCloser {
    void operator()(fitsfile* f) const {
        int status = 0;
        fits_close_file(f, &status);
    }
};
using FitsPtr = std::unique_ptr<fitsfile, FitsCloser>;

std::string StatusText(int status) {
    char text[FLEN_STATUS] = {};
    fits_get_errstatus(status, text);
    return text;
}

// cfitsio reads the bytes in place; read-only, so it never writes to them.
FitsPtr OpenMemory(const uint8_t* data, size_t size, void*& buffer, size_t& bufferSize, int& status) {
    // cfitsio keeps pointers to `buffer` and `bufferSize`. Callers therefore declare both before
    // the FitsPtr, so the file is destroyed first.
    buffer = const_cast<uint8_t*>(data);
    bufferSize = size;
    fitsfile* f = nullptr;
    fits_open_memfile(&f, "image.fits", READONLY, &buffer, &bufferSize, 0, nullptr, &status);
    return FitsPtr(status ? nullptr : f);
}

// Moves to the first tile-compressed image after an empty primary array; false when there is none.
bool FindCompressedImage(fitsfile* f, int& status) {
    int naxis = 0, hdus = 0, type = 0;
    // A non-empty primary array marks a plain image, not a compressed wrapper. A failed read also
    // returns false, with status set.
    if (fits_read_key(f, TINT, "NAXIS", &naxis, nullptr, &status) || naxis != 0) return false;
    if (fits_get_num_hdus(f, &hdus, &status)) return false;
    for (int i = 2; i <= hdus; ++i) {
        if (fits_movabs_hdu(f, i, &type, &status)) return false;
        if (fits_is_compressed_image(f, &status)) return true;  // cfitsio shows it as an image HDU
    }
    return false;
}

}  // namespace

bool FitsUnwrapper::Claims(const uint8_t* data, size_t size) const {
    void* buffer = nullptr;
    size_t bufferSize = 0;
    int status = 0;
    FitsPtr f = OpenMemory(data, size, buffer, bufferSize, status);
    return f && FindCompressedImage(f.get(), status);
}

bool FitsUnwrapper::Unwrap(const uint8_t* data, size_t size, std::string& out, std::string& extensionHint, std::string& error) {
    void* buffer = nullptr;
    size_t bufferSize = 0;
    int status = 0;
    FitsPtr in = OpenMemory(data, size, buffer, bufferSize, status);
    if (!in || !FindCompressedImage(in.get(), status))
        return error = "FITS file holds no tile-compressed image" + (status ? ": " + StatusText(status) : ""), false;
    int bitpix = 0, naxis = 0;
    long axes[9] = {};
    if (fits_get_img_param(in.get(), 9, &bitpix, &naxis, axes, &status))
        return error = "FITS compressed image header unreadable: " + StatusText(status), false;
    // Byte size of the decompressed pixels, checked after each axis. A 16-bit 1000x1000 image
    // gives 2x1000x1000 = 2,000,000.
    uint64_t bytes = uint64_t(std::abs(bitpix)) / 8;
    for (int i = 0; i < naxis && i < 9; ++i) {
        if (axes[i] <= 0) return error = "FITS compressed image has an empty axis", false;
        bytes *= uint64_t(axes[i]);
        if (bytes > kMaxBytes) return error = "FITS compressed image is too large to decompress", false;
    }
    if (naxis < 2 || naxis > 9) return error = "FITS compressed image has " + std::to_string(naxis) + " axes", false;
    void* outBuffer = nullptr;
    size_t outSize = 0;
    fitsfile* plain = nullptr;
    // The output memory file starts at one 2880-byte FITS block and grows through realloc as
    // cfitsio writes.
    fits_create_memfile(&plain, &outBuffer, &outSize, 2880, std::realloc, &status);
    std::unique_ptr<void, decltype(&std::free)> owned(nullptr, &std::free);
    LONGLONG headStart = 0, dataStart = 0, dataEnd = 0;
    if (!status) {
        fits_img_decompress(in.get(), plain, &status);
        // HDU addresses are read while the handle is still open. The close status is adopted only
        // when no earlier error occurred, so the first error is the one reported.
        fits_get_hduaddrll(plain, &headStart, &dataStart, &dataEnd, &status);
        int closed = 0;
        fits_close_file(plain, &closed);
        if (!status) status = closed;
    }
    owned.reset(outBuffer);  // cfitsio hands the grown buffer back in outBuffer
    if (status) return error = "FITS tiles cannot be decompressed: " + StatusText(status), false;
    // The grown buffer can be larger than the file written into it. The copy stops at dataEnd
    // rounded up to whole 2880-byte blocks, so dataEnd 5000 gives 5760 bytes.
    const size_t length = std::min(outSize, size_t((dataEnd + 2879) / 2880 * 2880));
    out.assign(static_cast<const char*>(outBuffer), length);
    extensionHint = "fits";
    return true;
}

}  // namespace quill
