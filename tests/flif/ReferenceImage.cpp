/*
 * Loads a reference PNG with ImageMagick's MagickCore and exports its pixels into a PixelBuffer
 * with the requested channel count and depth. It also reads whole files into byte strings for the
 * decoder tests.
 */
#include "ReferenceImage.h"

#include <gtest/gtest.h>
#include <magick/MagickCore.h>

#include <fstream>
#include <iterator>

bool ReadReferenceImage(const std::string& path, uint32_t channels, uint32_t depth, quill::PixelBuffer& out) {
    // MagickCore is started once, on the first call; a static local is initialised only once, even
    // across threads.
    static const bool started = [] {
        MagickCoreGenesis(nullptr, MagickFalse);
        return true;
    }();
    (void)started;
    ImageInfo* info = AcquireImageInfo();
    ExceptionInfo* ex = AcquireExceptionInfo();
    // Copies the path into the fixed-size filename field, bounded by MaxTextExtent.
    CopyMagickString(info->filename, path.c_str(), MaxTextExtent);
    Image* image = ReadImage(info, ex);
    bool ok = image != nullptr;
    if (ok) {
        out.width = uint32_t(image->columns);
        out.height = uint32_t(image->rows);
        out.channels = channels;
        out.depth = depth;
        out.data.assign(out.ByteSize(), 0);
        // One channel exports intensity, three export RGB and four export RGBA. Depth 8 writes
        // bytes and any other depth writes 16-bit values.
        const char* map = channels == 1 ? "I" : channels == 3 ? "RGB" : "RGBA";
        ok = ExportImagePixels(image, 0, 0, image->columns, image->rows, map, depth == 8 ? CharPixel : ShortPixel,
                               out.data.data(), ex) == MagickTrue;
        // The image is released whether or not the export succeeded.
        DestroyImage(image);
    }
    DestroyExceptionInfo(ex);
    DestroyImageInfo(info);
    return ok;
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // Marks the running test as failed but lets it continue with empty bytes.
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
