#include "ImageLoader.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "ErrorLog.h"
#include "ErrorText.h"
#include "FileBytes.h"
#include "GifFrames.h"
#include "HeaderProbe.h"
#include "MemoryBudget.h"
#include "PassedFiles.h"
#include "PixelBridge.h"
#include "ProgressRelay.h"

namespace quill {
namespace {

const char* const kNoFormat = "neither the file's name nor its content names a format this program reads";

}  // namespace

bool ImageLoader::WithinLimits(uint64_t width, uint64_t height, std::string& error) {
    const DecodeLimits limits;
    if (width == 0 || height == 0) {
        error = "image declares " + std::to_string(width) + " \u00d7 " + std::to_string(height) + " pixels";
        return false;
    }
    if (width * height > limits.maxPixels) {
        error = ErrorText::TooLarge(width, height);
        return false;
    }
    if (width > limits.maxDimension || height > limits.maxDimension) {
        error = "image is " + std::to_string(width) + " \u00d7 " + std::to_string(height) + " pixels, more than the limit of " +
            std::to_string(limits.maxDimension) + " pixels per side";
        return false;
    }
    return MemoryBudget::Allows(width, height, error);
}

DecodeLimits ImageLoader::BudgetLimits() {
    DecodeLimits limits;
    limits.maxBytes = std::min(limits.maxBytes, MemoryBudget::InMemory());
    return limits;
}

Image* ImageLoader::Load(const std::string& path, const std::string& bytes, const std::string& extension, std::string& error,
                         ScaleHint hint) {
    path_ = path;
    hint_ = hint;
    return LoadAt(bytes, extension, 0, error);
}

bool ImageLoader::CanDecodeLater(const std::string& bytes, const std::string& extension, HeaderFacts& facts) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    ReadPlan plan = ReadPlan::For(data, bytes.size(), extension);
    if (plan.magick != "JPEG" || !plan.refusal.empty()) return false;
    CodecRegistry::Match match = registry_.FindReader(data, bytes.size(), extension);
    if (match.decoder || match.unwrapper) return false;
    ImageInfo* info = NewReadInfo(bytes, plan);
    ExceptionInfo* exception = AcquireExceptionInfo();
    Image* ping = PingBlob(info, bytes.data(), bytes.size(), exception);
    if (ping) {
        facts = {ping->magick, uint32_t(ping->columns), uint32_t(ping->rows), ping->colorspace == GRAYColorspace ? 1u : 3u,
                 ping->orientation};
        DestroyImageList(ping);
    }
    DestroyExceptionInfo(exception);
    DestroyImageInfo(info);
    // Unreadable headers and oversized images take the ordinary path, which reports them.
    std::string error;
    return ping && facts.format == "JPEG" && WithinLimits(facts.width, facts.height, error);
}

Image* ImageLoader::LoadAt(const std::string& bytes, const std::string& extension, int depth, std::string& error) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    ReadPlan plan = ReadPlan::For(data, bytes.size(), extension);
    if (!plan.refusal.empty()) return error = plan.refusal, nullptr;
    CodecRegistry::Match match = registry_.FindReader(data, bytes.size(), extension);
    if (match.decoder) return LoadOwn(*match.decoder, match.name, bytes, error);
    if (RefusedByOwnDecoder(match, plan)) return error = match.name + ": " + match.probeError, nullptr;
    if (!match.unwrapper) {
        if (plan.magick.empty()) return error = kNoFormat, nullptr;  // ImageMagick would pick a coder by content
        return LoadMagick(bytes, plan, error);
    }
    if (depth >= kMaxNesting) return error = "containers nested more than " + std::to_string(kMaxNesting) + " deep", nullptr;
    std::string inner, hint;
    if (!match.unwrapper->Unwrap(data, bytes.size(), inner, hint, error)) return error = match.name + ": " + error, nullptr;
    return LoadAt(inner, hint, depth + 1, error);
}

Image* ImageLoader::LoadOwn(IImageDecoder& decoder, const std::string& name, const std::string& bytes, std::string& error) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    ProbeResult probe;
    if (!decoder.Probe(data, bytes.size(), probe, error)) return error = name + ": " + error, nullptr;
    if (!WithinLimits(probe.width, probe.height, error)) return nullptr;
    PixelBuffer pixels;
    if (!decoder.Decode(data, bytes.size(), pixels, &relay_, BudgetLimits(), error))
        return error = relay_.Cancelled() ? "cancelled while loading" : name + ": " + error, nullptr;
    Image* image = PixelBridge::ToMagick(pixels, error);
    if (image) CopyMagickString(image->magick, name.c_str(), MaxTextExtent);
    std::string notice = decoder.Notice();
    if (image && !notice.empty()) ErrorLog::Instance().Warning("'" + FileBytes::FileName(path_) + "': " + notice);
    return image;
}

ImageInfo* ImageLoader::NewReadInfo(const std::string& bytes, const ReadPlan& plan, ScaleHint hint) {
    ImageInfo* info = AcquireImageInfo();
    // A neutral name: ImageMagick would read "[...]" or "name:" in a real path as options.
    CopyMagickString(info->filename, "image", MaxTextExtent);
    if (!plan.magick.empty()) CopyMagickString(info->magick, plan.magick.c_str(), MaxTextExtent);
    if (!plan.size.empty()) CloneString(&info->size, plan.size.c_str());
    if (!plan.extract.empty()) CloneString(&info->extract, plan.extract.c_str());
    // A Photo CD's scene number selects one of its resolutions (scene 0 is the 192x128 Base/16);
    // left unset, ImageMagick reads the 768x512 Base image.
    // An icon holds one picture per size: all are read, and the largest is kept.
    if (plan.magick != "PCDS" && plan.magick != "ICO" && plan.magick != "CUR") {
        info->scene = 0;
        info->number_scenes = 1;
    }
    if (plan.magick == "JPEG" && hint.width && hint.height)
        SetImageOption(info, "jpeg:size", (std::to_string(hint.width) + "x" + std::to_string(hint.height)).c_str());
    SetImageInfoBlob(info, bytes.data(), bytes.size());
    SetImageInfoProgressMonitor(info, &ProgressRelay::MagickMonitor, &relay_);
    return info;
}

bool ImageLoader::ProbeMagick(const std::string& bytes, const ReadPlan& plan, ImageFacts& facts, std::string& error) {
    if ((plan.magick == "ICO" || plan.magick == "CUR") && !IconDirectoryFits(bytes, error)) return false;
    ImageInfo* info = NewReadInfo(bytes, plan);
    ExceptionInfo* exception = AcquireExceptionInfo();
    // Raw G3 has no header: the page height is known only once the page is decoded.
    Image* image =
        plan.magick == "FAX" ? ReadMagick(info, bytes, plan, exception) : PingBlob(info, bytes.data(), bytes.size(), exception);
    Image* shown = image;  // an icon is read as its best entry
    if (image && (plan.magick == "ICO" || plan.magick == "CUR")) {
        const int entry = BestIconEntry(bytes, GetImageListLength(image));
        if (entry >= 0 && GetImageFromList(image, entry)) shown = GetImageFromList(image, entry);
    }
    if (image)
        facts = {shown->magick, uint32_t(shown->columns), uint32_t(shown->rows)};
    else
        error = ErrorText::FromMagick("cannot read the image header", exception);
    if (image) DestroyImageList(image);
    DestroyExceptionInfo(exception);
    DestroyImageInfo(info);
    return image != nullptr;
}

Image* ImageLoader::LoadMagick(const std::string& bytes, const ReadPlan& plan, std::string& error) {
    if ((plan.magick == "ICO" || plan.magick == "CUR") && !IconDirectoryFits(bytes, error)) return nullptr;
    ImageFacts facts;
    auto header = HeaderProbe::Read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), plan.magick);
    if (header) facts = {header->format, header->width, header->height};
    // Some coders ping without dimensions; ImageMagick's own limits then still apply.
    bool known = header || (ProbeMagick(bytes, plan, facts, error) && facts.width && facts.height);
    if (known && !WithinLimits(facts.width, facts.height, error)) return nullptr;
    ImageInfo* info = NewReadInfo(bytes, plan, hint_);
    if (plan.magick == "GIF")
        info->number_scenes = GifFrames::FirstShown(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ExceptionInfo* exception = AcquireExceptionInfo();
    Image* image = ReadMagick(info, bytes, plan, exception);
    if (relay_.Cancelled()) {
        error = "cancelled while loading";
        if (image) image = DestroyImageList(image);
    } else if (!image) {
        error = ErrorText::FromMagick("cannot read the image", exception);
    } else if (exception->severity != UndefinedException) {
        ErrorLog::Instance().Warning(ErrorText::FromMagick("'" + FileBytes::FileName(path_) + "' read with problems", exception));
    }
    if (image && GetNextImageInList(image) && (plan.magick == "ICO" || plan.magick == "CUR")) image = KeepLargest(image, bytes);
    if (image && plan.magick == "GIF") image = GifFrames::Compose(image, error);
    if (image && GetNextImageInList(image)) DestroyImageList(SplitImageList(image));
    if (image) DropInvalidTextKeys(image);
    if (image) KeepSaneGamma(image);
    if (image && (plan.magick == "PFA" || plan.magick == "PFB") && Blank(image)) {
        error = "the font file draws no glyphs (it renders as an empty image)";
        image = DestroyImageList(image);
    }
    if (image && plan.dropEmptyAlpha) DropEmptyAlpha(image);
    if (image) DefineOpacity(image);
    if (image) KeepPaletteDepth(image);
    DestroyExceptionInfo(exception);
    DestroyImageInfo(info);
    return image;
}

// From memory, except MPC: its pixels are in a ".cache" file beside the header file.
Image* ImageLoader::ReadMagick(ImageInfo* info, const std::string& bytes, const ReadPlan& plan, ExceptionInfo* exception) {
    if (plan.magick != "MPC") return BlobToImage(info, bytes.data(), bytes.size(), exception);
    SetImageInfoBlob(info, nullptr, 0);
    const int header = PassedFiles::Open(path_);
    if (header < 0) {
        CopyMagickString(info->filename, ("MPC:" + path_).c_str(), MaxTextExtent);
        return ::ReadImage(info, exception);
    }
    // In a helper ImageMagick reads both files by name: from copies in the helper's own folder
    // of the two files the program opened.
    const int cache = PassedFiles::Open(PassedFiles::Companion(path_, "cache"));
    std::string why = "the pixel cache file beside it was not given";
    std::string copy = cache < 0 ? "" : PassedFiles::CopyToScratch(header, "source.mpc", why);
    if (!copy.empty() && PassedFiles::CopyToScratch(cache, "source.cache", why).empty()) copy.clear();
    ::close(header);
    if (cache >= 0) ::close(cache);
    Image* image = nullptr;
    if (copy.empty()) {
        ThrowMagickException(exception, GetMagickModule(), FileOpenError, why.c_str(), "'%s'",
                             FileBytes::FileName(path_).c_str());
    } else {
        CopyMagickString(info->filename, ("MPC:" + copy).c_str(), MaxTextExtent);
        image = ::ReadImage(info, exception);
    }
    // The pixels stay mapped while the image lives: the names can go.
    ::unlink((PassedFiles::Scratch() + "/source.mpc").c_str());
    ::unlink((PassedFiles::Scratch() + "/source.cache").c_str());
    return image;
}

// One colour over the whole image: what a font sample looks like when nothing in the file drew.
bool ImageLoader::Blank(Image* image) {
    ExceptionInfo* exception = AcquireExceptionInfo();
    bool blank = true;
    for (ChannelType channel : {RedChannel, GreenChannel, BlueChannel, OpacityChannel}) {
        double minimum = 0, maximum = 0;
        GetImageChannelRange(image, channel, &minimum, &maximum, exception);
        blank = blank && minimum == maximum;
    }
    DestroyExceptionInfo(exception);
    return blank;
}

// Some writers store 32-bit TGA with the alpha bits all zero; that means "no alpha", not
// "fully transparent".
void ImageLoader::DropEmptyAlpha(Image* image) {
    if (!image->matte) return;
    ExceptionInfo* exception = AcquireExceptionInfo();
    double minimum = 0, maximum = 0;
    GetImageChannelRange(image, OpacityChannel, &minimum, &maximum, exception);
    // The range is of alpha values (0 = transparent); all opaque loses nothing either.
    if (maximum <= 0 || minimum >= QuantumRange) SetImageAlphaChannel(image, DeactivateAlphaChannel);
    DestroyExceptionInfo(exception);
}

// ImageMagick fills the pixels of a palette image with the palette's colour only (SyncImage):
// without alpha, their opacity is whatever the memory held before, which an output that adds an
// alpha channel (PNG32) then shows as random transparency. Made opaque, as the picture is.
void ImageLoader::DefineOpacity(Image* image) {
    if (image->matte || image->storage_class != PseudoClass) return;
    ExceptionInfo* exception = AcquireExceptionInfo();
    CacheView* view = AcquireAuthenticCacheView(image, exception);
    for (ssize_t y = 0; y < ssize_t(image->rows); ++y) {
        PixelPacket* p = GetCacheViewAuthenticPixels(view, 0, y, image->columns, 1, exception);
        if (!p) break;
        for (size_t x = 0; x < image->columns; ++x) p[x].opacity = OpaqueOpacity;
        if (!SyncCacheViewAuthenticPixels(view, exception)) break;
    }
    DestroyCacheView(view);
    DestroyExceptionInfo(exception);
}

// The picture an icon's directory ranks best: the largest, then the deepest (a PNG entry may
// declare 0 bits: it is taken as 32), the first of equal ones. ImageMagick lists the entries in
// directory order; -1 when the directory does not match the list.
int ImageLoader::BestIconEntry(const std::string& bytes, size_t listed) {
    const auto* d = reinterpret_cast<const uint8_t*>(bytes.data());
    if (bytes.size() < 6) return -1;
    const size_t count = size_t(d[4] | d[5] << 8);
    if (count != listed || bytes.size() < 6 + 16 * count) return -1;
    int best = -1;
    uint64_t bestRank = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = d + 6 + 16 * i;
        const uint64_t w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
        const uint32_t bits = uint32_t(e[6] | e[7] << 8);
        const uint64_t rank = (w * h) << 8 | (bits ? std::min<uint32_t>(bits, 32) : 32);
        if (best < 0 || rank > bestRank) best = int(i), bestRank = rank;
    }
    return best;
}

bool ImageLoader::IconDirectoryFits(const std::string& bytes, std::string& error) {
    if (bytes.size() < 6) return true;  // ImageMagick names what is wrong with a header this short
    const auto* d = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t count = size_t(d[4] | d[5] << 8);
    if (count > kMaxIconEntries)
        return error = "the icon lists " + std::to_string(count) + " pictures, more than the " + std::to_string(kMaxIconEntries) +
                   " an icon may hold",
               false;
    return true;
}

// The best picture of an icon (see BestIconEntry; else the largest), alone.
Image* ImageLoader::KeepLargest(Image* list, const std::string& bytes) {
    Image* best = list;
    const int entry = BestIconEntry(bytes, GetImageListLength(list));
    if (entry >= 0) {
        best = GetImageFromList(list, entry);
    } else {
        for (Image* p = list; p; p = GetNextImageInList(p))
            if (p->columns * p->rows > best->columns * best->rows) best = p;
    }
    if (!best) return list;
    Image* kept = CloneImage(best, 0, 0, MagickTrue, &best->exception);
    if (!kept) return list;
    DestroyImageList(list);
    kept->next = kept->previous = nullptr;
    return kept;
}

// Text entries whose key no PNG (or other) writer may store, such as an empty one, are
// dropped: they would make the whole write fail.
void ImageLoader::DropInvalidTextKeys(Image* image) {
    std::vector<std::string> invalid;
    ResetImagePropertyIterator(image);
    for (const char* key = GetNextImageProperty(image); key; key = GetNextImageProperty(image)) {
        const std::string k = key;
        bool ok = !k.empty() && k.size() <= 79 && k.front() != ' ' && k.back() != ' ' && k.find("  ") == std::string::npos;
        for (unsigned char ch : k) ok = ok && ch >= 32 && (ch < 127 || ch > 160);  // Latin-1 printable
        if (!ok) invalid.push_back(k);
    }
    for (const std::string& k : invalid) DeleteImageProperty(image, k.c_str());
}

// A gamma a file declares (a BMP's calibration, say) that no writer can store is dropped: libpng
// refuses to write it and the whole conversion would fail.
void ImageLoader::KeepSaneGamma(Image* image) {
    if (!(image->gamma >= 0.01 && image->gamma <= 10.0)) image->gamma = 0.0;
}

// ImageMagick gives a palette image the depth of its indices (4 for a 16-colour BMP) although
// the palette holds 8-bit colours: writers would then round every colour to 4 bits.
void ImageLoader::KeepPaletteDepth(Image* image) {
    if (image->depth >= 8 || image->storage_class != PseudoClass) return;
    ExceptionInfo* exception = AcquireExceptionInfo();
    image->depth = GetImageDepth(image, exception);
    DestroyExceptionInfo(exception);
}

// A file named like one of our own formats that its decoder refuses, and whose content has no
// signature of another format: the decoder's reason is the error. ImageMagick is not asked to
// guess, since a guess by content could pick a coder that reads other files (an SVG named .bpg).
bool ImageLoader::RefusedByOwnDecoder(const CodecRegistry::Match& match, const ReadPlan& plan) {
    return !match && !match.probeError.empty() && !plan.byContent;
}

bool ImageLoader::Probe(const std::string& bytes, const std::string& extension, ImageFacts& facts, std::string& error) {
    return ProbeAt(bytes, extension, 0, facts, error);
}

bool ImageLoader::ProbeAt(const std::string& bytes, const std::string& extension, int depth, ImageFacts& facts,
                          std::string& error) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    ReadPlan plan = ReadPlan::For(data, bytes.size(), extension);
    if (!plan.refusal.empty()) return error = plan.refusal, false;
    CodecRegistry::Match match = registry_.FindReader(data, bytes.size(), extension);
    if (match.decoder) {
        ProbeResult probe;
        if (!match.decoder->Probe(data, bytes.size(), probe, error)) return false;
        facts = {match.name, probe.width, probe.height};
        return true;
    }
    if (RefusedByOwnDecoder(match, plan)) return error = match.name + ": " + match.probeError, false;
    if (match.unwrapper) {
        std::string inner, hint;
        if (depth >= kMaxNesting) return error = "containers nested too deep", false;
        return match.unwrapper->Unwrap(data, bytes.size(), inner, hint, error) && ProbeAt(inner, hint, depth + 1, facts, error);
    }
    if (auto header = HeaderProbe::Read(data, bytes.size(), plan.magick)) {
        facts = {header->format, header->width, header->height};
        return true;
    }
    if (plan.magick.empty()) return error = kNoFormat, false;
    return ProbeMagick(bytes, plan, facts, error);
}

}  // namespace quill
