/*
 * Wraps the pixels in an SVG document: they are encoded to PNG through ImageMagick, Base64-encoded
 * and placed as a data URI in a single image element, with the svg's size and viewBox both set to
 * the picture's pixel size so it shows one pixel per unit.
 */
#include "SvgWriter.h"

#include <magick/MagickCore.h>

#include "PixelBridge.h"

namespace quill {

// Standard Base64 with '=' padding: every 3 input bytes give 4 characters, so a lone "M" (0x4D)
// gives "TQ==" and "Ma" gives "TWE=".
std::string SvgWriter::Base64(const std::string& bytes) {
    static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        uint32_t v = uint8_t(bytes[i]) << 16 | uint8_t(bytes[i + 1]) << 8 | uint8_t(bytes[i + 2]);
        for (int shift : {18, 12, 6, 0}) out.push_back(kAlphabet[(v >> shift) & 63]);
    }
    if (i < bytes.size()) {
        uint32_t v = uint8_t(bytes[i]) << 16 | (i + 1 < bytes.size() ? uint8_t(bytes[i + 1]) << 8 : 0);
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

bool SvgWriter::EncodePng(const PixelBuffer& buffer, std::string& png, std::string& error) {
    Image* image = PixelBridge::ToMagick(buffer, error);
    if (!image) return false;
    ImageInfo* info = AcquireImageInfo();
    ExceptionInfo* exception = AcquireExceptionInfo();
    // Both the info and the image name PNG so that ImageToBlob picks the PNG coder whatever the
    // image came from.
    CopyMagickString(info->magick, "PNG", MaxTextExtent);
    CopyMagickString(image->magick, "PNG", MaxTextExtent);
    size_t length = 0;
    void* blob = ImageToBlob(info, image, &length, exception);
    if (blob)
        png.assign(static_cast<const char*>(blob), length);
    else
        error = std::string("SVG: cannot encode embedded PNG: ") + (exception->reason ? exception->reason : "unknown error");
    if (blob) RelinquishMagickMemory(blob);
    DestroyExceptionInfo(exception);
    DestroyImageInfo(info);
    DestroyImage(image);
    // True only when a blob was produced; the blob, exception, info and image are released on both
    // paths.
    return blob != nullptr;
}

bool SvgWriter::Encode(const PixelBuffer& image, const EncodeOptions&, std::string& out, CodecProgress* progress,
                       std::string& error) {
    std::string png;
    // A declined report stops the save before or after the PNG step; the last report's answer is
    // ignored because the document is already complete by then.
    if (progress && !progress->Report("Save/Image", 0, 2)) return error = "cancelled", false;
    if (!EncodePng(image, png, error)) return false;
    if (progress && !progress->Report("Save/Image", 1, 2)) return error = "cancelled", false;
    const std::string w = std::to_string(image.width), h = std::to_string(image.height);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.1\" width=\"" +
        w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h + "\">\n<image width=\"" + w + "\" height=\"" + h +
        "\" xlink:href=\"data:image/png;base64,";
    out += Base64(png);
    out += "\"/>\n</svg>\n";
    if (progress) progress->Report("Save/Image", 2, 2);
    return true;
}

}  // namespace quill
