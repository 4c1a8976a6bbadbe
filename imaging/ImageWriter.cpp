#include "ImageWriter.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "AtomicWriter.h"
#include "PassedFiles.h"
#include "ColourSafeOutput.h"
#include "ErrorLog.h"
#include "ErrorText.h"
#include "ExifOrientation.h"
#include "FileBytes.h"
#include "MemoryBudget.h"
#include "MetadataFilter.h"
#include "PixelBridge.h"
#include "ProgressRelay.h"
#include "IptcXmp.h"
#include "TiffExif.h"

namespace quill {
namespace {

// Measured on photos and renders: zlib's run-length strategy with adaptive row filters writes
// within a few percent of ImageMagick's default size in a fifth of its time.
void TunePng(ImageInfo* info) {
    SetImageOption(info, "png:compression-level", "4");
    SetImageOption(info, "png:compression-filter", "5");
    SetImageOption(info, "png:compression-strategy", "3");
    SetImageOption(info, "png:exclude-chunks", "date,tIME");  // same image, same bytes
}

double DensityPpi(const Image* image, double requested) {
    if (requested > 0) return requested;
    if (image->x_resolution <= 0) return 0;
    return image->units == PixelsPerCentimeterResolution ? image->x_resolution * 2.54 : image->x_resolution;
}

// ImageMagick's PAM reader stops at an empty comment line, and its PNM writer makes one of a
// comment ending in a newline (GIMP writes such comments): keep only the non-empty lines.
void TidyPnmComment(Image* image, const std::string& magick) {
    static const std::string kPnm[] = {"PAM", "PNM", "PPM", "PGM", "PBM"};
    const char* comment = GetImageProperty(image, "comment");
    if (!comment || std::find(std::begin(kPnm), std::end(kPnm), magick) == std::end(kPnm)) return;
    std::string kept, line;
    for (const char* p = comment;; ++p) {
        if (*p && *p != '\n' && *p != '\r') {
            line += *p;
            continue;
        }
        if (line.find_first_not_of(" \t") != std::string::npos) kept += (kept.empty() ? "" : "\n") + line;
        line.clear();
        if (!*p) break;
    }
    if (kept.empty())
        DeleteImageProperty(image, "comment");
    else
        SetImageProperty(image, "comment", kept.c_str());
}

// ImageMagick's coders write an undefined orientation into EXIF as 0, which readers call
// "unknown": an image that was never turned keeps what its EXIF says, 1 when it says nothing.
void DefineOrientation(Image* image) {
    if (image->orientation != UndefinedOrientation) return;
    int orientation = 1;
    if (const StringInfo* exif = GetImageProfile(image, "exif")) {
        const uint8_t* data = GetStringInfoDatum(exif);
        size_t size = GetStringInfoLength(exif);
        if (size >= 6 && std::memcmp(data, "Exif\0\0", 6) == 0) data += 6, size -= 6;
        orientation = ExifOrientation::Read(data, size);
    }
    image->orientation = OrientationType(orientation);
}

// ImageMagick's TIFF coder writes no EXIF: our own directories carry it.
void AttachExif(const Image* image, std::string& tiff) {
    const StringInfo* profile = GetImageProfile(image, "exif");
    if (!profile) return;
    const uint8_t* data = GetStringInfoDatum(profile);
    size_t size = GetStringInfoLength(profile);
    if (size >= 6 && std::memcmp(data, "Exif\0\0", 6) == 0) data += 6, size -= 6;
    TiffExif::Attach(tiff, std::vector<uint8_t>(data, data + size));
}

// The TIFF and PNG coders write the image's white point and primaries (TIFF tags, cHRM), sRGB's
// unless the source said otherwise; beside a profile they may contradict it, and the profile
// says it all.
void DropColorimetryBesideProfile(Image* image) {
    if (GetImageProfile(image, "icc") || GetImageProfile(image, "icm")) image->chromaticity = ChromaticityInfo{};
}

// ImageMagick's PNG coder writes its text and eXIf chunks after the image data, where readers
// may ignore them: they move in front of the first IDAT, in their order.
void MetadataBeforeImageData(std::string& png) {
    constexpr size_t kSignature = 8;
    auto length = [&](size_t at) {
        const auto* p = reinterpret_cast<const uint8_t*>(png.data() + at);
        return uint64_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
    };
    size_t firstData = 0;
    std::string moved, rest;
    for (size_t at = kSignature; at + 12 <= png.size();) {
        const uint64_t size = 12 + length(at);
        if (size > png.size() - at) return;  // not as we wrote it: left alone
        const std::string type = png.substr(at + 4, 4);
        if (type == "IDAT" && !firstData) firstData = at;
        const bool late = firstData && (type == "tEXt" || type == "zTXt" || type == "iTXt" || type == "eXIf");
        (late ? moved : rest).append(png, at, size_t(size));
        at += size_t(size);
        if (type == "IEND") break;
    }
    if (moved.empty()) return;
    png = png.substr(0, firstData) + moved + rest.substr(firstData - kSignature);
}

// A Photoshop block (8BIM) that holds IPTC data (resource 0x0404).
bool HoldsIptc(const StringInfo* photoshop) {
    const uint8_t* data = GetStringInfoDatum(photoshop);
    const size_t size = GetStringInfoLength(photoshop);
    for (size_t at = 0; at + 12 <= size && std::memcmp(data + at, "8BIM", 4) == 0;) {
        if (data[at + 4] == 0x04 && data[at + 5] == 0x04) return true;
        const size_t name = (size_t(data[at + 6]) + 2) & ~size_t(1);
        if (at + 6 + name + 4 > size) break;
        const size_t length = size_t(data[at + 6 + name]) << 24 | size_t(data[at + 7 + name]) << 16 |
            size_t(data[at + 8 + name]) << 8 | data[at + 9 + name];
        at += 6 + name + 4 + length + (length & 1);
    }
    return false;
}

// The TIFF and PNG coders write the IPTC profile (as a tag, as a text chunk) beside the Photoshop
// block that holds the same data: readers then find every dataset twice. The Photoshop block keeps
// it, and the IPTC copy is taken out of the written file: in ImageMagick 6 the two profiles are
// one, and deleting either deletes both (the TIFF coder's IPTC tag also loses datasets).
constexpr uint16_t kIptcTag = 33723;  // TIFF's IPTC entry (RichTIFFIPTC)

bool IptcTwice(const Image* image, const std::string& magick) {
    if (magick != "TIFF" && magick != "PTIF" && magick.rfind("PNG", 0) != 0) return false;
    const StringInfo* photoshop = GetImageProfile(image, "8bim");
    return photoshop && GetImageProfile(image, "iptc") && HoldsIptc(photoshop);
}

// Removes the PNG text chunks whose keyword is `keyword`.
void DropPngText(std::string& png, const std::string& keyword) {
    constexpr size_t kSignature = 8;
    std::string kept = png.substr(0, std::min(png.size(), kSignature));
    for (size_t at = kSignature; at + 12 <= png.size();) {
        const auto* p = reinterpret_cast<const uint8_t*>(png.data() + at);
        const uint64_t size = 12 + (uint64_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
        if (size > png.size() - at) return;  // not as we wrote it: left alone
        const std::string type = png.substr(at + 4, 4);
        const bool text = type == "tEXt" || type == "zTXt" || type == "iTXt";
        if (!(text && png.compare(at + 8, keyword.size() + 1, keyword + '\0') == 0)) kept.append(png, at, size_t(size));
        at += size_t(size);
    }
    png.swap(kept);
}

}  // namespace

bool ImageWriter::Write(const Image* source, const WriteSettings& settings, const std::string& path, std::string& error) {
    Image* image = Prepare(source, settings, error);
    if (!image) return false;
    bool ok;
    if (settings.format.magick == "MPC") {
        ok = WriteMpc(image, path, error);
    } else {
        std::string bytes;
        ok = settings.format.magick.empty() ? EncodeOwn(image, settings, bytes, error)
                                            : EncodeMagick(image, settings, bytes, error);
        auto verify = [&](const std::string& temp, std::string& why) { return Verify(temp, settings, image, why); };
        ok = ok && AtomicWriter::Write(path, bytes, verify, error);
    }
    DestroyImage(image);
    return ok;
}

bool ImageWriter::Encode(const Image* source, const WriteSettings& settings, std::string& bytes, std::string& error) {
    if (settings.format.magick == "MPC") return error = "MPC output is not encoded in memory", false;
    Image* image = Prepare(source, settings, error);
    if (!image) return false;
    const bool ok =
        settings.format.magick.empty() ? EncodeOwn(image, settings, bytes, error) : EncodeMagick(image, settings, bytes, error);
    DestroyImage(image);
    return ok;
}

// A clone carrying the output's resolution; icons are fitted into 256 x 256.
Image* ImageWriter::Prepare(const Image* source, const WriteSettings& settings, std::string& error) {
    ExceptionInfo* exception = AcquireExceptionInfo();
    Image* image = CloneImage(source, 0, 0, MagickTrue, exception);
    if (image && settings.format.name == "ICO" && (image->columns > kIconSide || image->rows > kIconSide)) {
        double scale = std::min(double(kIconSide) / image->columns, double(kIconSide) / image->rows);
        size_t w = std::max<size_t>(1, size_t(std::lround(image->columns * scale)));
        size_t h = std::max<size_t>(1, size_t(std::lround(image->rows * scale)));
        Image* fitted = ResizeImage(image, std::min(w, kIconSide), std::min(h, kIconSide), LanczosFilter, 1.0, exception);
        DestroyImage(image);
        image = fitted;
    }
    if (!image) error = ErrorText::FromMagick("cannot prepare the image for writing", exception);
    DestroyExceptionInfo(exception);
    if (!image) return nullptr;
    if (settings.densityPpi > 0) {
        image->x_resolution = image->y_resolution = settings.densityPpi;
        image->units = PixelsPerInchResolution;
    }
    TidyPnmComment(image, settings.format.magick);
    DefineOrientation(image);
    DropColorimetryBesideProfile(image);
    SyncImageProfiles(image);  // our own encoders read the EXIF block as ImageMagick's would write it
    MetadataFilter::Apply(image, settings.metadata);
    std::string warning;
    ColourSafeOutput::PrepareFor(image, settings.format.name, warning);
    if (!warning.empty()) ErrorLog::Instance().Warning(settings.format.name + " output: " + warning);
    // Nothing inherits the source's compression (a JPEG source would make TIFF output lossy).
    image->compression = UndefinedCompression;
    image->quality = 0;
    SetImageProgressMonitor(image, &ProgressRelay::MagickMonitor, &relay_);
    return image;
}

ImageInfo* ImageWriter::NewWriteInfo(const WriteSettings& settings) {
    ImageInfo* info = AcquireImageInfo();
    const std::string& magick = settings.format.magick;
    CopyMagickString(info->magick, magick.c_str(), MaxTextExtent);
    CopyMagickString(info->filename, (magick + ":image").c_str(), MaxTextExtent);
    info->adjoin = MagickFalse;
    if (settings.format.lossy) info->quality = size_t(std::clamp(settings.quality, 1, 100));
    if (magick.rfind("PNG", 0) == 0) TunePng(info);
    if (magick == "TIFF" || magick == "PTIF") info->compression = ZipCompression;
    if (magick == "JPEG" && settings.lumaSamplingH >= 1 && settings.lumaSamplingH <= 4 && settings.lumaSamplingV >= 1 &&
        settings.lumaSamplingV <= 4) {
        const std::string factors =
            std::to_string(settings.lumaSamplingH) + "x" + std::to_string(settings.lumaSamplingV) + ",1x1,1x1";
        CloneString(&info->sampling_factor, factors.c_str());
    }
    SetImageInfoProgressMonitor(info, &ProgressRelay::MagickMonitor, &relay_);
    return info;
}

bool ImageWriter::EncodeMagick(Image* image, const WriteSettings& settings, std::string& bytes, std::string& error) {
    ImageInfo* info = NewWriteInfo(settings);
    image->quality = info->quality;  // some coders (JPEG) read the image's quality, not the info's
    ExceptionInfo* exception = AcquireExceptionInfo();
    size_t length = 0;
    void* blob = ImageToBlob(info, image, &length, exception);
    bool ok = blob && length > 0 && !relay_.Cancelled();
    if (ok) {
        bytes.assign(static_cast<const char*>(blob), length);
        const bool tiff = settings.format.magick == "TIFF" || settings.format.magick == "PTIF";
        if (IptcTwice(image, settings.format.magick))
            tiff ? void(TiffExif::DropTag(bytes, kIptcTag)) : DropPngText(bytes, "Raw profile type iptc");
        if (tiff) AttachExif(image, bytes);
        if (settings.format.magick.rfind("PNG", 0) == 0) MetadataBeforeImageData(bytes);
    } else if (relay_.Cancelled())
        error = "cancelled while saving";
    else
        error = ErrorText::FromMagick("cannot encode " + settings.format.name, exception);
    if (blob) RelinquishMagickMemory(blob);
    DestroyExceptionInfo(exception);
    DestroyImageInfo(info);
    return ok;
}

// What an encoder may take: what the helper may hold resident, less the image's two copies
// (ImageMagick's at 8 bytes a pixel, and ours) and the helper's own code and libraries.
uint64_t ImageWriter::EncoderAllowance(const Image* image, const PixelBuffer& pixels) {
    constexpr uint64_t kHelperItself = 128ull << 20;
    const uint64_t held = uint64_t(image->columns) * image->rows * 8 + pixels.data.size() + kHelperItself;
    const uint64_t resident = MemoryBudget::Resident();
    return resident > held ? resident - held : 1;
}

bool ImageWriter::EncodeOwn(Image* image, const WriteSettings& settings, std::string& bytes, std::string& error) {
    auto encoder = registry_.FindEncoder(settings.format.name);
    if (!encoder) return error = settings.format.name + " output is not available in this build", false;
    PixelBuffer pixels;
    if (!PixelBridge::FromMagick(image, pixels, error)) return false;
    IptcXmp::Merge(pixels.photoshop, pixels.xmp);  // none of our encoders' formats has an IPTC block
    EncodeOptions options;
    options.quality = settings.quality;
    options.densityPpi = DensityPpi(image, settings.densityPpi);
    options.maxBytes = EncoderAllowance(image, pixels);
    if (encoder->Encode(pixels, options, bytes, &relay_, error)) return true;
    if (relay_.Cancelled())
        error = "cancelled while saving";
    else
        error = "cannot encode " + settings.format.name + ": " + error;
    return false;
}

// MPC is a header plus a raw pixel cache file named like it with ".cache": both are written
// under temporary names and renamed together.
bool ImageWriter::WriteMpc(Image* image, const std::string& path, std::string& error) {
    const std::string cache = PassedFiles::Companion(path, "cache");
    const int passed = PassedFiles::Output(path), passedCache = PassedFiles::Output(cache);
    // In a helper the program made both temporary files: ImageMagick writes into this helper's
    // own folder, and the two files are copied into them (the program renames them).
    const std::string folder = passed >= 0 ? PassedFiles::Scratch() + "/output.mpc" : path;
    std::string temp = AtomicWriter::TempBeside(folder, ".mpc", error);
    if (temp.empty()) return false;
    const std::string tempCache = temp.substr(0, temp.size() - 4) + ".cache";
    ImageInfo* info = AcquireImageInfo();
    CopyMagickString(image->filename, ("MPC:" + temp).c_str(), MaxTextExtent);
    bool ok = WriteImage(info, image) != MagickFalse && !relay_.Cancelled();
    if (!ok) error = relay_.Cancelled() ? "cancelled while saving" : ErrorText::FromMagick("cannot write MPC", &image->exception);
    DestroyImageInfo(info);
    ok = ok && VerifyMagick(temp, "MPC", image, error);
    if (passed >= 0) {
        if (ok && passedCache < 0) ok = false, error = "no file was made for the MPC pixel cache";
        ok = ok && PassedFiles::CopyInto(temp, passed, error) && PassedFiles::CopyInto(tempCache, passedCache, error);
        ::unlink(temp.c_str());
        ::unlink(tempCache.c_str());
        return ok;
    }
    // Only the header's name was reserved for this output: a file already named like the cache
    // is someone else's and stays.
    const bool cacheCommitted = ok && AtomicWriter::CommitNew(tempCache, cache, error);
    ok = cacheCommitted && AtomicWriter::Commit(temp, path, error);
    if (!ok) {
        ::unlink(temp.c_str());
        ::unlink(tempCache.c_str());
        if (cacheCommitted) ::unlink(cache.c_str());
    }
    return ok;
}

bool ImageWriter::Verify(const std::string& file, const WriteSettings& settings, const Image* image, std::string& error) {
    const OutputFormat& format = settings.format;
    if (!format.verifyMagick.empty()) return VerifyMagick(file, format.verifyMagick, image, error);
    std::string head;
    if (!FileBytes::Read(file, head, error)) return error = "written " + format.name + " file: " + error, false;
    if (!format.readBack.empty()) return VerifyOwn(head, format, image, error);
    if (head.rfind(format.signature, 0) != 0) return error = "the written file is not a valid " + format.name + " file", false;
    return true;
}

// Our own reader parses the written header and must find the image's size.
bool ImageWriter::VerifyOwn(const std::string& bytes, const OutputFormat& format, const Image* image, std::string& error) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    CodecRegistry::Match match = registry_.FindReader(data, bytes.size(), format.readBack);
    ProbeResult probe;
    std::string why = match.probeError.empty() ? "no reader" : match.probeError;
    if (!match.decoder || !match.decoder->Probe(data, bytes.size(), probe, why))
        return error = "the written " + format.name + " file cannot be read back: " + why, false;
    if (probe.width == image->columns && probe.height == image->rows) return true;
    error = "the written " + format.name + " file is " + std::to_string(probe.width) + "x" + std::to_string(probe.height) +
        ", expected " + std::to_string(image->columns) + "x" + std::to_string(image->rows);
    return false;
}

bool ImageWriter::VerifyMagick(const std::string& file, const std::string& magick, const Image* image, std::string& error) {
    std::string bytes;
    if (!FileBytes::Read(file, bytes, error)) return error = "written file: " + error, false;
    ImageInfo* info = AcquireImageInfo();
    ExceptionInfo* exception = AcquireExceptionInfo();
    CopyMagickString(info->magick, magick.c_str(), MaxTextExtent);
    if (magick == "MPC")
        CopyMagickString(info->filename, ("MPC:" + file).c_str(), MaxTextExtent);
    else
        CopyMagickString(info->filename, "image", MaxTextExtent);
    Image* ping = magick == "MPC" ? PingImage(info, exception) : PingBlob(info, bytes.data(), bytes.size(), exception);
    bool ok = ping && ping->columns == image->columns && ping->rows == image->rows;
    if (!ping)
        error = ErrorText::FromMagick("the written " + magick + " file cannot be read back", exception);
    else if (!ok)
        error = "the written " + magick + " file is " + std::to_string(ping->columns) + "x" + std::to_string(ping->rows) +
            ", expected " + std::to_string(image->columns) + "x" + std::to_string(image->rows);
    if (ping) DestroyImageList(ping);
    DestroyExceptionInfo(exception);
    DestroyImageInfo(info);
    return ok;
}

}  // namespace quill
