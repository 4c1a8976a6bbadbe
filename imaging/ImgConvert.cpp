/*
 * Reads an image file, can turn it upright and resize it, and writes it in a chosen output format;
 * each public step leaves its outcome in a last-error text and sends failures to the error log.
 * Reading first checks the size a header declares. When a direct decoder or the loader can take
 * the file later, reading only records a Deferred entry holding the path, bytes, header facts,
 * scale and upright flag, so decoding waits until a resize or write shows which size and route are
 * needed. Other files are decoded at once into image_, an ImageMagick image list that ReplaceImage
 * owns and frees. Writing takes the direct route (own decoder to a PixelBuffer, own encoder, then
 * Store) when the target handles the source, and otherwise decodes for ImageMagick and hands
 * image_ to writer_. Format, quality, density, metadata and watermark are kept in members and read
 * only when a write or estimate runs, while info_ follows the size the output will have.
 */
#include "ImgConvert.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "AtomicWriter.h"
#include "ErrorLog.h"
#include "ErrorText.h"
#include "ExifOrientation.h"
#include "FileBytes.h"
#include "PassedFiles.h"
#include "HeaderProbe.h"
#include "IptcXmp.h"
#include "MagickSession.h"
#include "MetadataFilter.h"
#include "PixelBridge.h"
#include "TiffReader.h"

namespace quill {

// loader_ and writer_ both hold relay_, so the monitors registered through RegisterMonitor see
// progress and cancellation while reading and while writing.
ImgConvert::ImgConvert(const CodecRegistry& registry)
    : registry_(registry)
    , loader_(relay_, registry)
    , writer_(relay_, registry) {
    // Paired with ConverterReleased in the destructor.
    MagickSession::ConverterCreated();
    // Until a read fills the record, GetImageInfo reports it as failed.
    info_.failed = 1;
}

ImgConvert::~ImgConvert() {
    // The held image list is freed while the session count still includes this converter.
    ReplaceImage(nullptr);
    MagickSession::ConverterReleased();
}

// Returns false so that callers can end with `return Fail(...)`; the text stays readable through
// GetLastErrorText.
bool ImgConvert::Fail(const std::string& text) {
    lastError_ = text;
    ErrorLog::Instance().Error(text);
    return false;
}

bool ImgConvert::Succeed() {
    // Clearing keeps an earlier failure's text from being reported after a later call succeeds.
    lastError_.clear();
    return true;
}

// Takes ownership of `image` and frees the previous list.
void ImgConvert::ReplaceImage(Image* image) {
    if (image_) DestroyImageList(image_);
    image_ = image;
    // A new image carries no watermark yet, so WriteMagick must apply it again.
    marked_ = false;
}

void ImgConvert::FillInfo(CImgInfo& info, uint64_t fileSize, const std::string& format, uint32_t width, uint32_t height) {
    // Zeroing first leaves the copied format name terminated, since strncpy copies at most one
    // byte less than the field holds.
    std::memset(&info, 0, sizeof info);
    std::strncpy(info.format, format.c_str(), sizeof info.format - 1);
    // Sizes above 32 bits are clamped: a 5 GiB file reports 4294967295.
    info.fileSize = uint32_t(std::min<uint64_t>(fileSize, UINT32_MAX));
    info.width = width;
    info.height = height;
    // A reset record, with both sides 0, counts as failed.
    info.failed = width == 0 || height == 0;
}

void ImgConvert::RegisterMonitor(int stage, IMonitorProgress* monitor) { relay_.Register(stage, monitor); }

bool ImgConvert::ReadImage(const char* path) {
    // Each read starts from nothing: the previous image, a pending deferred file, HEIF sampling
    // and the info record are all dropped.
    relay_.Reset();
    ReplaceImage(nullptr);
    deferred_.reset();
    heifSamplingH_ = heifSamplingV_ = 0;
    FillInfo(info_, 0, {}, 0, 0);
    if (!path || !*path) return Fail("no file given to read");
    std::string bytes, error;
    uint64_t fileSize = 0;
    // Reads at most kProbeHead bytes and reports the full length in fileSize.
    if (!FileBytes::ReadHead(path, kProbeHead, bytes, fileSize, error)) return Fail(error);
    const std::string extension = FileBytes::Extension(path);
    // The path is passed so that a TIFF whose directory lies past the head can still be inspected
    // from the file.
    std::optional<SourceFacts> direct = DirectSource(bytes, extension, path);
    // A TIFF is read from the file strip by strip when it is decoded; other files whole, now.
    const bool streamed = direct && direct->kind == SourceKind::Tiff;
    // Files not streamed are needed whole; when the head fell short of the file, a second
    // DirectSource try on all the bytes, without the path, is made only if the first found
    // nothing.
    if (!streamed && bytes.size() < fileSize) {
        if (!FileBytes::Read(path, bytes, error)) return Fail(error);
        if (!direct) direct = DirectSource(bytes, extension);
    }
    // A streamed TIFF keeps no bytes, so the checks below see an empty buffer; its size was
    // already held to the limits inside DirectSource.
    if (streamed) bytes.clear();
    // Sizes first (the clearer reason), then whether the data could hold the size at all.
    const auto* head = reinterpret_cast<const uint8_t*>(bytes.data());
    // A declared size over the limits gives the clearer reason, so it is checked before
    // plausibility.
    if (auto declared = HeaderProbe::Read(head, bytes.size());
        declared && !ImageLoader::WithinLimits(declared->width, declared->height, error))
        return Fail("cannot read '" + FileBytes::FileName(path) + "': " + error);
    // A non-empty string is the reason the data cannot hold the declared size.
    const std::string implausible = HeaderProbe::ImplausibleSize(head, bytes.size());
    if (!implausible.empty()) return Fail("cannot read '" + FileBytes::FileName(path) + "': " + implausible);
    HeaderFacts header;
    if (direct) header = {direct->format, direct->width, direct->height, direct->channels, OrientationType(direct->orientation)};
    // The HEIF source's luma sampling is kept so that a JPEG written later through ImageMagick can
    // keep it.
    if (direct && direct->kind == SourceKind::Heif)
        heifSamplingH_ = direct->lumaSamplingH, heifSamplingV_ = direct->lumaSamplingV;
    // For the deferred case CanDecodeLater fills `header`; depth is reported as 8 because the
    // loader has not yet said what the file holds.
    if (direct || loader_.CanDecodeLater(bytes, extension, header)) {
        FillInfo(info_, fileSize, header.format, header.width, header.height);
        info_.depth = direct ? direct->depth : 8;
        info_.channels = header.channels;
        // The bytes are moved, not copied, into the deferred entry.
        deferred_ = Deferred{path, std::move(bytes), extension, header, direct};
        return Succeed();
    }
    Image* image = loader_.Load(path, bytes, extension, error);
    if (!image) return Fail("cannot read '" + FileBytes::FileName(path) + "': " + error);
    ReplaceImage(image);
    // Here `bytes` holds the whole file, so its length is the file size.
    FillInfo(info_, bytes.size(), image->magick, uint32_t(image->columns), uint32_t(image->rows));
    info_.depth = uint32_t(image->depth);
    // Grey counts one channel and colour three, plus one for alpha: grey with a matte channel
    // reports 2.
    info_.channels = (image->colorspace == GRAYColorspace ? 1 : 3) + (image->matte ? 1 : 0);
    return Succeed();
}

// A file the direct decoders take, unless one of our own decoders claims it (camera RAW files
// are TIFF inside) or it is too large.
// `path`, when given, lets a TIFF whose directory lies beyond `bytes` be read from the file.
std::optional<SourceFacts> ImgConvert::DirectSource(const std::string& bytes, const std::string& extension,
                                                    const std::string& path) const {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    CodecRegistry::Match match = registry_.FindReader(data, bytes.size(), extension);
    // A file matched by a registered decoder or unwrapper goes to that reader; only HEIF is still
    // taken directly.
    if ((match.decoder || match.unwrapper) && match.name != "HEIF") return std::nullopt;
    // A camera raw is TIFF inside, its first directory a preview: decided by the raw reader even
    // when it refuses the file's first bytes.
    if (match.name == "RAW") return std::nullopt;
    // The head alone is inspected first.
    std::optional<SourceFacts> facts = DirectPath::Inspect(data, bytes.size());
    // Only data starting with a little-endian ("II*\0") or big-endian ("MM\0*") TIFF mark is
    // inspected again from the file.
    if (!facts && !path.empty() && bytes.size() >= 4 &&
        (bytes.compare(0, 4, "II*\0", 4) == 0 || bytes.compare(0, 4, "MM\0*", 4) == 0))
        facts = TiffReader::InspectFile(path);
    std::string error;
    // A file over the limits is not taken directly; the reason is dropped here, and ReadImage
    // reports the size through HeaderProbe.
    if (facts && !ImageLoader::WithinLimits(facts->width, facts->height, error)) return std::nullopt;
    return facts;
}

bool ImgConvert::DecodeDeferred(ScaleHint hint) {
    // Nothing deferred means the image is already in image_.
    if (!deferred_) return true;
    // The entry is moved out and cleared before decoding, so the deferred file is gone whatever
    // the outcome and a failure is never retried.
    Deferred file = std::move(*deferred_);
    deferred_.reset();
    std::string error;
    if (file.direct && file.direct->ownReaderOnly) return DecodeOwnTiff(file);
    // Bytes are empty for a streamed TIFF or after DecodeDirect released them, so the whole file
    // is read again.
    if (file.bytes.empty() && !FileBytes::Read(file.path, file.bytes, error)) return Fail(error);
    // The hint lets the loader decode at a smaller size than the file's own.
    Image* image = loader_.Load(file.path, file.bytes, file.extension, error, hint);
    if (!image) return Fail("cannot read '" + FileBytes::FileName(file.path) + "': " + error);
    ReplaceImage(image);
    // An upright request recorded by PostReadStep while decoding was put off is carried out now.
    return !file.upright || TurnUpright();
}

// TIFF layouts ImageMagick gets wrong (planes, old-style JPEG, 64-bit samples), for every output.
// They are all stored top-left, so nothing is left to turn.
bool ImgConvert::DecodeOwnTiff(const Deferred& file) {
    PixelBuffer pixels;
    std::string error;
    // With no bytes held the TIFF reader works from the file; otherwise from memory.
    const bool ok = file.bytes.empty()
        ? TiffReader::DecodeFile(file.path, pixels, &relay_, error)
        : TiffReader::Decode(reinterpret_cast<const uint8_t*>(file.bytes.data()), file.bytes.size(), pixels, &relay_, error);
    const std::string name = FileBytes::FileName(file.path);
    // Cancellation is reported as such instead of as a damaged file.
    if (!ok) return Fail(relay_.Cancelled() ? "cancelled while loading" : "cannot read '" + name + "': " + error);
    Image* image = PixelBridge::ToMagick(pixels, error);
    if (!image) return Fail("cannot read '" + name + "': " + error);
    // The reader's density becomes the image's resolution in pixels per inch; 0 leaves
    // ImageMagick's own values.
    if (pixels.densityPpi > 0) {
        image->x_resolution = image->y_resolution = pixels.densityPpi;
        image->units = PixelsPerInchResolution;
    }
    // The image names TIFF as its format, as an image from the loader names its source.
    CopyMagickString(image->magick, "TIFF", MaxTextExtent);
    ReplaceImage(image);
    return true;
}

namespace {

// The four orientations that rotate by a quarter turn or transpose, so width and height trade
// places once turned upright.
bool SwapsSides(OrientationType orientation) {
    return orientation == LeftTopOrientation || orientation == RightTopOrientation || orientation == RightBottomOrientation ||
        orientation == LeftBottomOrientation;
}

}  // namespace

// The decode size for a resize to width x height, in the file's own orientation; only worth
// asking for when the file is at least twice as large on both sides.
ScaleHint ImgConvert::HintFor(uint32_t width, uint32_t height) const {
    // Callers must have a deferred file.
    const HeaderFacts& header = deferred_->header;
    // The requested size is upright, so for a turned file it is swapped back to the file's own
    // sides.
    if (deferred_->upright && SwapsSides(header.orientation)) std::swap(width, height);
    // The file 4000 x 3000 asked for 1500 x 1000 gets that hint (3000 <= 4000, 2000 <= 3000);
    // asked for 2500 x 1000 it gets none, since 5000 > 4000. Widening to 64 bits keeps the
    // doubling from overflowing.
    if (uint64_t(width) * 2 > header.width || uint64_t(height) * 2 > header.height) return {};
    return {width, height};
}

// The two trailing arguments are not used.
bool ImgConvert::ProbeImage(CImgInfo* info, const char* path, int, int) {
    if (!info) return Fail("no record given to probe into");
    // The record is reset first, so every failure below leaves it marked failed.
    FillInfo(*info, 0, {}, 0, 0);
    if (!path || !*path) return Fail("no file given to probe");
    std::string bytes, error;
    uint64_t fileSize = 0;
    if (!FileBytes::ReadHead(path, kProbeHead, bytes, fileSize, error)) return Fail(error);
    const std::string extension = FileBytes::Extension(path);
    // When the head covers the whole file it is probed as it is.
    if (bytes.size() < fileSize) {
        // Most headers are in the first bytes; only other files are read whole.
        if (auto direct = DirectSource(bytes, extension, path)) {
            FillInfo(*info, fileSize, direct->format, direct->width, direct->height);
            return Succeed();
        }
        // Only files the direct path does not take are read whole before probing.
        if (!FileBytes::Read(path, bytes, error)) return Fail(error);
    }
    ImageFacts facts;
    if (!loader_.Probe(bytes, extension, facts, error)) return Fail("cannot read '" + FileBytes::FileName(path) + "': " + error);
    // The file's size is the length of `bytes`, the whole file by now.
    FillInfo(*info, bytes.size(), facts.format, facts.width, facts.height);
    return Succeed();
}

void ImgConvert::ResetOrientationTag() {
    const StringInfo* profile = GetImageProfile(image_, "exif");
    // Images with no EXIF profile, or one under 14 bytes, are left alone.
    if (!profile || GetStringInfoLength(profile) < 14) return;
    // A copy is edited, and it replaces the profile only when ResetToTopLeft reports success.
    StringInfo* copy = CloneStringInfo(profile);
    uint8_t* data = GetStringInfoDatum(copy);
    size_t size = GetStringInfoLength(copy);
    // The "Exif\0\0" prefix is skipped when present, so the TIFF data that follows is what gets
    // edited.
    size_t skip = std::memcmp(data, "Exif\0\0", 6) == 0 ? 6 : 0;
    if (ExifOrientation::ResetToTopLeft(data + skip, size - skip)) SetImageProfile(image_, "exif", copy);
    DestroyStringInfo(copy);
    // The property is set to 1 even when the profile could not be rewritten, so it matches the
    // pixels now stored top-left.
    SetImageProperty(image_, "exif:Orientation", "1");
}

bool ImgConvert::PostReadStep() {
    // For a deferred file the turn is only recorded; it is carried out when the file is decoded.
    if (deferred_) {
        const OrientationType orientation = deferred_->header.orientation;
        // A second call finds `upright` already set and returns, so the sides in info_ are swapped
        // only once.
        if (deferred_->upright || orientation == UndefinedOrientation || orientation == TopLeftOrientation) return Succeed();
        deferred_->upright = true;
        // info_ reports the size the upright image will have.
        if (SwapsSides(orientation)) std::swap(info_.width, info_.height);
        return Succeed();
    }
    if (!image_) return Fail("no image loaded to turn upright");
    // A loaded image is turned at once.
    return TurnUpright() && Succeed();
}

bool ImgConvert::TurnUpright() {
    OrientationType orientation = image_->orientation;
    if (orientation == UndefinedOrientation || orientation == TopLeftOrientation) return true;
    ExceptionInfo* exception = AcquireExceptionInfo();
    // AutoOrientImage returns a new image, leaving image_ to be freed by ReplaceImage.
    Image* upright = AutoOrientImage(image_, orientation, exception);
    // The error text is built before the exception record holding its details is destroyed.
    std::string error = upright ? "" : ErrorText::FromMagick("cannot turn the image upright", exception);
    DestroyExceptionInfo(exception);
    if (!upright) return Fail(error);
    ReplaceImage(upright);
    // Marked top-left so later calls find nothing left to turn.
    image_->orientation = TopLeftOrientation;
    ResetOrientationTag();
    info_.width = uint32_t(image_->columns);
    info_.height = uint32_t(image_->rows);
    return true;
}

bool ImgConvert::SetFormat(const char* formatName) {
    // A null name is looked up as an empty one, which fails with the message below.
    format_ = OutputFormat::Find(formatName ? formatName : "");
    if (!format_) return Fail(std::string("'") + (formatName ? formatName : "") + "' is not an output format");
    return Succeed();
}

bool ImgConvert::SetQuality(int quality, const char*, int) {
    // Out-of-range values are pulled in: 0 becomes 1 and 150 becomes 100; the other arguments are
    // not used.
    quality_ = std::clamp(quality, 1, 100);
    return Succeed();
}

bool ImgConvert::SetDensity(double dpi, int unit) {
    // The negated test also treats NaN as no request, leaving the earlier density in place.
    if (!(dpi > 0)) return Succeed();            // no density change requested
    // Pixels per centimetre become pixels per inch: 100 per cm gives 254 ppi.
    densityPpi_ = unit == 2 ? dpi * 2.54 : dpi;  // 2: pixels per centimetre
    return Succeed();
}

bool ImgConvert::SetMetadataMode(int mode) {
    // An unknown mode leaves the current one in place.
    if (!MetadataFilter::Known(mode)) return Fail("unknown metadata choice " + std::to_string(mode));
    metadata_ = QuillMetadataMode(mode);
    return Succeed();
}

bool ImgConvert::SetWatermark(const WatermarkStyle& style) {
    std::string error;
    // A style that is not set is accepted without checks, which clears the watermark.
    if (style.IsSet() && !Watermark::Valid(style, error)) return Fail(error);
    watermark_ = style;
    return Succeed();
}

bool ImgConvert::Resize(uint32_t width, uint32_t height) {
    if (!image_ && !deferred_) return Fail("no image loaded to resize");
    std::string error;
    // The requested size is held to the same limits as a file's.
    if (!ImageLoader::WithinLimits(width, height, error)) return Fail("cannot resize: " + error);
    relay_.Reset();
    // An exact direct scale needs no decode now: only the scale and the size in info_ are
    // recorded.
    if (deferred_ && ResizeDirect(width, height)) return Succeed();
    // Otherwise the file is decoded, at a smaller size when HintFor allows, and resampled by
    // ImageMagick.
    if (deferred_ && !DecodeDeferred(HintFor(width, height))) return false;
    return ResizeMagick(width, height) && Succeed();
}

// Sizes the direct path reaches without resampling: the full size, or a JPEG's DCT scales.
bool ImgConvert::ResizeDirect(uint32_t width, uint32_t height) {
    const Deferred& file = *deferred_;
    // Without direct facts or a chosen format that handles them, the resize falls back to
    // decoding.
    if (!file.direct || !format_ || !DirectPath::Handles(*file.direct, DirectPath::TargetFor(format_->name))) return false;
    // The upright size is turned back into the file's own sides before asking for a scale.
    const bool turned = file.upright && SwapsSides(file.header.orientation);
    const int scale = DirectPath::ExactScale(*file.direct, turned ? height : width, turned ? width : height);
    // 0 means no exact scale reaches this size.
    if (!scale) return false;
    deferred_->scale = scale;
    info_.width = width;
    info_.height = height;
    return true;
}

bool ImgConvert::ResizeMagick(uint32_t width, uint32_t height) {
    std::string error;
    // An image already at the size is kept, so calling it twice does no work.
    if (width == image_->columns && height == image_->rows) return true;
    // The monitor routes ImageMagick's progress through relay_, which also tells whether the user
    // cancelled.
    SetImageProgressMonitor(image_, &ProgressRelay::MagickMonitor, &relay_);
    ExceptionInfo* exception = AcquireExceptionInfo();
    Image* resized = ResizeImage(image_, width, height, LanczosFilter, 1.0, exception);
    // After a cancel even a finished result is discarded.
    if (relay_.Cancelled()) {
        if (resized) DestroyImage(resized);
        resized = nullptr;
        error = "cancelled while resizing";
    } else if (!resized) {
        error = ErrorText::FromMagick("cannot resize to " + std::to_string(width) + "x" + std::to_string(height), exception);
    }
    DestroyExceptionInfo(exception);
    if (!resized) return Fail(error);
    ReplaceImage(resized);
    info_.width = width;
    info_.height = height;
    return true;
}

bool ImgConvert::WriteImage(const char* path) {
    if (!image_ && !deferred_) return Fail("no image loaded to write");
    if (!path || !*path) return Fail("no output file given");
    // With no format set, the output file's extension picks one, which then stays set for later
    // calls.
    if (!format_) format_ = OutputFormat::Find(FileBytes::Extension(path));
    if (!format_) return Fail("no output format set for '" + FileBytes::FileName(path) + "'");
    relay_.Reset();
    const DirectTarget target = DirectPath::TargetFor(format_->name);
    // The direct route is taken only while the file is still deferred and its facts suit the
    // target.
    if (deferred_ && deferred_->direct && DirectPath::Handles(*deferred_->direct, target))
        return WriteDirect(path, target) && Succeed();
    return WriteMagick(path) && Succeed();
}

// A file whose decoding was put off is decoded at the size asked for.
bool ImgConvert::DecodeForMagick() {
    if (!deferred_) return true;
    // info_ holds the size asked for, recorded by ResizeDirect when no decode happened.
    const uint32_t width = info_.width, height = info_.height;
    // A scale other than 1 means ResizeDirect recorded a size, so ImageMagick must decode and then
    // resample to exactly that size.
    const bool scaled = deferred_->scale != 1;
    if (!DecodeDeferred(scaled ? HintFor(width, height) : ScaleHint{})) return false;
    return !scaled || ResizeMagick(width, height);
}

// Through ImageMagick.
bool ImgConvert::WriteMagick(const std::string& path) {
    if (!DecodeForMagick()) return false;
    std::string error;
    // marked_ keeps a second write of the same image from adding the watermark twice; ReplaceImage
    // clears it for any new image.
    if (watermark_.IsSet() && !marked_) {
        if (!Watermark::Apply(watermark_, image_, error)) return Fail(error);
        marked_ = true;
    }
    // The settings are taken from the members at the time of writing.
    if (!writer_.Write(image_, {*format_, quality_, densityPpi_, heifSamplingH_, heifSamplingV_, metadata_}, path, error))
        return Fail("cannot write '" + FileBytes::FileName(path) + "': " + error);
    return true;
}

ImgConvert::DirectRoute ImgConvert::DecodeDirect(PixelBuffer& pixels, DirectTarget target) {
    Deferred& file = *deferred_;
    std::string notice, error;
    // TIFF is decoded from its path; other files are read again when an earlier write released
    // their bytes.
    if (file.bytes.empty() && file.direct->kind != SourceKind::Tiff && !FileBytes::Read(file.path, file.bytes, error))
        return Fail(error), DirectRoute::Failed;  // written once already: the file was let go after decoding
    // A null pointer tells the decoder to work from the path.
    const auto* data = file.bytes.empty() ? nullptr : reinterpret_cast<const uint8_t*>(file.bytes.data());
    if (!DirectPath::Decode(data, file.bytes.size(), file.path, *file.direct, file.scale, pixels, &relay_, notice, error)) {
        // A cancel ends the write; any other failure drops the direct facts, so WriteMagick's
        // DecodeDeferred then goes through the loader.
        if (relay_.Cancelled()) return Fail("cancelled while loading"), DirectRoute::Failed;
        // Damaged data: ImageMagick's reader recovers what it can and says what was wrong.
        file.direct.reset();
        return DirectRoute::Magick;
    }
    // Swapping with an empty string frees the memory, which clear() would keep.
    std::string().swap(file.bytes);  // not needed while encoding: a 16-bit PNG is as large as its pixels
    const std::string name = FileBytes::FileName(file.path);
    if (!notice.empty()) ErrorLog::Instance().Warning("'" + name + "': " + notice);
    // The turn recorded by PostReadStep is applied to the pixels.
    if (file.upright) DirectPath::TurnUpright(pixels, int(file.header.orientation));
    MetadataFilter::Apply(pixels, metadata_);
    // While the target takes these pixels, deferred_ stays, so a later write decodes the file
    // again.
    if (DirectPath::Accepts(pixels, target)) return DirectRoute::Pixels;
    // e.g. a HEIF with alpha into JPEG
    Image* image = PixelBridge::ToMagick(pixels, error);
    if (!image) return Fail("cannot read '" + name + "': " + error), DirectRoute::Failed;
    if (pixels.densityPpi > 0) {
        image->x_resolution = image->y_resolution = pixels.densityPpi;
        image->units = PixelsPerInchResolution;
    }
    // From here the file lives in image_ and later steps take the ImageMagick route.
    ReplaceImage(image);
    deferred_.reset();
    return DirectRoute::Magick;
}

EncodeOptions ImgConvert::DirectOptions(const PixelBuffer& pixels) const {
    // A density set on the converter wins over the one the file carried.
    const double density = densityPpi_ > 0 ? densityPpi_ : pixels.densityPpi;
    return {quality_, density, deferred_->direct->lumaSamplingH, deferred_->direct->lumaSamplingV};
}

bool ImgConvert::WriteDirect(const std::string& path, DirectTarget target) {
    PixelBuffer pixels;
    const DirectRoute route = DecodeDirect(pixels, target);
    if (route == DirectRoute::Failed) return false;
    if (route == DirectRoute::Magick) return WriteMagick(path);
    std::string error;
    // The watermark goes onto freshly decoded pixels, so each direct write applies it once.
    if (watermark_.IsSet() && !Watermark::Apply(watermark_, pixels, error)) return Fail(error);
    if (target == DirectTarget::Webp) IptcXmp::Merge(pixels.photoshop, pixels.xmp);  // WebP has no IPTC block
    std::string bytes;
    if (!DirectPath::Encode(pixels, target, DirectOptions(pixels), bytes, &relay_, error))
        return Fail(relay_.Cancelled() ? "cancelled while saving" : "cannot write '" + FileBytes::FileName(path) + "': " + error);
    // Store confirms the encoded size before and the stored length after writing.
    return Store(path, bytes, pixels.width, pixels.height);
}

bool ImgConvert::EstimateBytes(uint64_t& bytes) {
    // Zeroed first, so any failure reports 0 bytes.
    bytes = 0;
    if (!image_ && !deferred_) return Fail("no image loaded to measure");
    if (!format_) return Fail("no output format set to measure");
    relay_.Reset();
    std::string error;
    const DirectTarget target = DirectPath::TargetFor(format_->name);
    if (deferred_ && deferred_->direct && DirectPath::Handles(*deferred_->direct, target)) {
        PixelBuffer pixels;
        const DirectRoute route = DecodeDirect(pixels, target);
        if (route == DirectRoute::Failed) return false;
        if (route == DirectRoute::Pixels) {
            // Large images are measured from samples: a mosaic of tiles and a corner are encoded
            // and SizeSampler::Scale extrapolates from their sizes.
            const SizeSampler::Plan plan = SizeSampler::For(pixels.width, pixels.height);
            const EncodeOptions options = DirectOptions(pixels);
            std::string mosaic, corner;
            const bool ok = plan.whole
                ? DirectPath::Encode(pixels, target, options, mosaic, &relay_, error)
                : DirectPath::Encode(SizeSampler::Mosaic(pixels, plan), target, options, mosaic, &relay_, error) &&
                    DirectPath::Encode(SizeSampler::Corner(pixels, plan), target, options, corner, &relay_, error);
            if (!ok) return Fail("cannot measure the " + format_->name + " output: " + error);
            bytes = SizeSampler::Scale(plan, pixels.width, pixels.height, mosaic.size(), corner.size());
            return Succeed();
        }
    }
    // Every other case measures through ImageMagick, decoding the deferred file first if needed.
    if (!DecodeForMagick()) return false;
    const WriteSettings settings{*format_, quality_, densityPpi_, heifSamplingH_, heifSamplingV_, metadata_};
    const uint32_t width = uint32_t(image_->columns), height = uint32_t(image_->rows);
    // An icon is fitted into 256 x 256 whatever the image: only the whole image says its size.
    const SizeSampler::Plan plan = format_->name == "ICO" ? SizeSampler::Plan{} : SizeSampler::For(width, height);
    std::string mosaic, corner;
    bool ok;
    if (plan.whole) {
        ok = writer_.Encode(image_, settings, mosaic, error);
    } else {
        // A failure building the tiles skips the corner.
        Image* tiles = MagickMosaic(plan, false, error);
        Image* tiny = tiles ? MagickMosaic(plan, true, error) : nullptr;
        // Encode leaves nothing on disk, so measuring writes no file.
        ok = tiles && tiny && writer_.Encode(tiles, settings, mosaic, error) && writer_.Encode(tiny, settings, corner, error);
        // Both samples are freed whether encoding succeeded or not.
        if (tiles) DestroyImage(tiles);
        if (tiny) DestroyImage(tiny);
    }
    if (!ok) return Fail("cannot measure the " + format_->name + " output: " + error);
    bytes = SizeSampler::Scale(plan, width, height, mosaic.size(), corner.size());
    return Succeed();
}

// The image's tiles of `plan` side by side, or its corner alone, with the image's properties and
// profiles.
Image* ImgConvert::MagickMosaic(const SizeSampler::Plan& plan, bool corner, std::string& error) {
    // The corner is one region in a one-across grid; the tiles fill a kGrid-across grid of kTile
    // squares.
    const std::vector<SizeSampler::Region> regions = corner ? std::vector{plan.corner} : plan.tiles;
    const size_t side = corner ? SizeSampler::kCorner : plan.MosaicSide();
    const size_t tile = corner ? SizeSampler::kCorner : SizeSampler::kTile;
    const size_t across = corner ? 1 : SizeSampler::kGrid;
    ExceptionInfo* exception = AcquireExceptionInfo();
    // The clone keeps the image's properties and profiles but takes the mosaic's size; the tiles
    // are copied into it below.
    Image* mosaic = CloneImage(image_, side, side, MagickTrue, exception);
    for (size_t i = 0; mosaic && i < regions.size(); ++i) {
        const SizeSampler::Region& r = regions[i];
        const RectangleInfo area{r.width, r.height, ssize_t(r.x), ssize_t(r.y)};
        Image* cut = CropImage(image_, &area, exception);
        if (!cut ||
            CompositeImage(mosaic, CopyCompositeOp, cut, ssize_t(i % across * tile), ssize_t(i / across * tile)) == MagickFalse) {
            // One failed cut or paste discards the whole mosaic, and the loop stops because mosaic
            // is null.
            DestroyImage(mosaic);
            mosaic = nullptr;
        }
        if (cut) DestroyImage(cut);
    }
    // The page is reset so no offset from the source image carries into the sample.
    if (mosaic) mosaic->page = RectangleInfo{side, side, 0, 0};
    if (!mosaic) error = ErrorText::FromMagick("cannot cut the image into tiles", exception);
    DestroyExceptionInfo(exception);
    return mosaic;
}

// Confirms the encoded header before the file is written, and the written length after.
bool ImgConvert::Store(const std::string& path, const std::string& bytes, uint32_t width, uint32_t height) {
    const std::string name = FileBytes::FileName(path);
    // The header is read back from the encoded bytes, so a wrong size is caught before any file is
    // touched.
    auto header = HeaderProbe::Read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (!header || header->width != width || header->height != height)
        return Fail("cannot write '" + name + "': the encoded " + format_->name + " header does not show " +
                    std::to_string(width) + "x" + std::to_string(height));
    // Passed to AtomicWriter to check the temporary file before it replaces the target.
    auto sameLength = [&](const std::string& temp, std::string& why) {
        struct stat st { };
        // When a descriptor for the file is passed in, it is checked through fstat and closed;
        // otherwise the path is checked with stat.
        const int passed = PassedFiles::Open(temp);  // in a helper, the file the program made
        const int got = passed >= 0 ? ::fstat(passed, &st) : ::stat(temp.c_str(), &st);
        if (passed >= 0) ::close(passed);
        // The stored length must equal the encoded length exactly.
        if (got == 0 && uint64_t(st.st_size) == bytes.size()) return true;
        why = "the written file is shorter than the " + std::to_string(bytes.size()) + " bytes encoded";
        return false;
    };
    std::string error;
    if (!AtomicWriter::Write(path, bytes, sameLength, error)) return Fail("cannot write '" + name + "': " + error);
    return true;
}

// The record belongs to the converter and changes with each read, resize and turn.
CImgInfo* ImgConvert::GetImageInfo() { return &info_; }

// The pointer stays valid only until the next call that succeeds or fails.
const char* ImgConvert::GetLastErrorText() { return lastError_.c_str(); }

}  // namespace quill
