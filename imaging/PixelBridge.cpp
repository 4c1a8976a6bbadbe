/*
 * Converts pixels and metadata between PixelBuffer and ImageMagick images in both directions.
 * ToMagick checks the buffer's layout, builds the image from its raw samples through a channel
 * map, then sets depth, grey colour space and alpha, and attaches the profiles. FromMagick works
 * on a clone, converting colour spaces other than grey and RGB to sRGB. It then sizes the buffer
 * from the clone's channels and depth, exports the pixels and copies the profiles from the source.
 * EXIF gains the "Exif\0\0" header on the way in and loses it on the way out, so the buffer's EXIF
 * starts at the TIFF header.
 */
#include "PixelBridge.h"

#include <cstring>

namespace quill {
namespace {

// ImageMagick keeps the EXIF profile as the JPEG APP1 payload, "Exif\0\0" then the TIFF header.
const char kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};

void SetProfile(Image* image, const char* name, const std::vector<uint8_t>& bytes, bool exifHeader = false) {
    // An empty vector attaches nothing, so a buffer without a profile leaves the image without
    // one.
    if (bytes.empty()) return;
    std::vector<uint8_t> data;
    if (exifHeader) data.insert(data.end(), kExifHeader, kExifHeader + 6);
    data.insert(data.end(), bytes.begin(), bytes.end());
    StringInfo* info = BlobToStringInfo(data.data(), data.size());
    if (!info) return;
    SetImageProfile(image, name, info);
    DestroyStringInfo(info);
}

std::vector<uint8_t> GetProfile(const Image* image, const char* name) {
    const StringInfo* info = GetImageProfile(image, name);
    // An absent profile yields an empty vector, which is what SetProfile treats as "none".
    if (!info) return {};
    const uint8_t* data = GetStringInfoDatum(info);
    return {data, data + GetStringInfoLength(info)};
}

}  // namespace

const char* PixelBridge::MapFor(uint32_t channels) {
    switch (channels) {
    case 1:
        return "I";
    case 2:
        return "IA";
    case 3:
        return "RGB";
    case 4:
        return "RGBA";
    default:
        // Other channel counts have no map; ToMagick reports them as an unsupported layout.
        return nullptr;
    }
}

Image* PixelBridge::ToMagick(const PixelBuffer& buffer, std::string& error) {
    const char* map = MapFor(buffer.channels);
    // For example, a 12-bit buffer or a zero width is refused before ImageMagick is asked.
    if (!map || (buffer.depth != 8 && buffer.depth != 16) || buffer.width == 0 || buffer.height == 0) {
        error = "unsupported pixel layout: " + std::to_string(buffer.width) + "x" + std::to_string(buffer.height) + ", " +
            std::to_string(buffer.channels) + " channels, " + std::to_string(buffer.depth) + " bits";
        return nullptr;
    }
    // Only a shortfall is refused; extra bytes past ByteSize are ignored.
    if (buffer.data.size() < buffer.ByteSize()) {
        error = "pixel buffer holds " + std::to_string(buffer.data.size()) + " bytes, " + std::to_string(buffer.ByteSize()) +
            " expected";
        return nullptr;
    }
    ExceptionInfo* exception = AcquireExceptionInfo();
    Image* image = ConstituteImage(buffer.width, buffer.height, map, buffer.depth == 16 ? ShortPixel : CharPixel,
                                   buffer.data.data(), exception);
    // The reason is copied into `error` before DestroyExceptionInfo, which ends the exception's
    // lifetime.
    if (!image) error = exception->reason ? exception->reason : "cannot create image";
    DestroyExceptionInfo(exception);
    if (!image) return nullptr;
    image->depth = buffer.depth;
    // One or two channels mean grey or grey+alpha, matching the "I" and "IA" maps.
    if (buffer.channels <= 2) SetImageColorspace(image, GRAYColorspace);
    image->matte = buffer.HasAlpha() ? MagickTrue : MagickFalse;
    AttachProfiles(buffer, image);
    return image;
}

void PixelBridge::AttachProfiles(const PixelBuffer& buffer, Image* image) {
    SetProfile(image, "icc", buffer.icc);
    SetProfile(image, "exif", buffer.exif, true);
    SetProfile(image, "xmp", buffer.xmp);
    SetProfile(image, "8bim", buffer.photoshop);  // ImageMagick derives its "iptc" profile from it
}

void PixelBridge::CopyProfiles(const Image* image, PixelBuffer& out) {
    out.icc = GetProfile(image, "icc");
    out.xmp = GetProfile(image, "xmp");
    out.exif = GetProfile(image, "exif");
    out.photoshop = GetProfile(image, "8bim");
    // Removes the header that AttachProfiles adds, so EXIF survives a round trip unchanged;
    // shorter data or data without the header stays as it is.
    if (out.exif.size() >= 6 && std::memcmp(out.exif.data(), kExifHeader, 6) == 0)
        out.exif.erase(out.exif.begin(), out.exif.begin() + 6);
}

bool PixelBridge::FromMagick(const Image* source, PixelBuffer& out, std::string& error) {
    ExceptionInfo* exception = AcquireExceptionInfo();
    // Converting a clone leaves the caller's image and its colour space untouched.
    Image* image = CloneImage(source, 0, 0, MagickTrue, exception);
    bool ok = image != nullptr;
    if (ok && source->colorspace != GRAYColorspace && source->colorspace != sRGBColorspace && source->colorspace != RGBColorspace)
        TransformImageColorspace(image, sRGBColorspace);
    if (ok) {
        bool grey = image->colorspace == GRAYColorspace;
        out.width = uint32_t(image->columns);
        out.height = uint32_t(image->rows);
        out.channels = (grey ? 1 : 3) + (image->matte ? 1 : 0);
        // Any depth above 8 is exported as 16 bits, so 12-bit data keeps its precision.
        out.depth = image->depth > 8 ? 16 : 8;
        out.significantBits = out.depth;
        out.data.assign(out.ByteSize(), 0);
        ok = ExportImagePixels(image, 0, 0, image->columns, image->rows, MapFor(out.channels),
                               out.depth == 16 ? ShortPixel : CharPixel, out.data.data(), exception) != MagickFalse;
        if (ok) CopyProfiles(source, out);
    }
    if (!ok) error = exception->reason ? exception->reason : "cannot export pixels";
    if (image) DestroyImage(image);
    DestroyExceptionInfo(exception);
    return ok;
}

}  // namespace quill
