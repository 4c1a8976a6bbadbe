#include "ImgConvert.h"

#include <algorithm>
#include <cstring>

#include "ErrorLog.h"
#include "ErrorText.h"
#include "ExifOrientation.h"
#include "FileBytes.h"
#include "MagickSession.h"

namespace quill {

ImgConvert::ImgConvert(const CodecRegistry& registry) : loader_(relay_, registry), writer_(relay_, registry) {
    MagickSession::ConverterCreated();
    info_.failed = 1;
}

ImgConvert::~ImgConvert() {
    ReplaceImage(nullptr);
    MagickSession::ConverterReleased();
}

bool ImgConvert::Fail(const std::string& text) {
    lastError_ = text;
    ErrorLog::Instance().Error(text);
    return false;
}

bool ImgConvert::Succeed() {
    lastError_.clear();
    return true;
}

void ImgConvert::ReplaceImage(Image* image) {
    if (image_) DestroyImageList(image_);
    image_ = image;
}

void ImgConvert::FillInfo(CImgInfo& info, uint64_t fileSize, const std::string& format, uint32_t width,
                          uint32_t height) {
    std::memset(&info, 0, sizeof info);
    std::strncpy(info.format, format.c_str(), sizeof info.format - 1);
    info.fileSize = uint32_t(std::min<uint64_t>(fileSize, UINT32_MAX));
    info.width = width;
    info.height = height;
    info.failed = width == 0 || height == 0;
}

void ImgConvert::RegisterMonitor(int stage, IMonitorProgress* monitor) { relay_.Register(stage, monitor); }

bool ImgConvert::ReadImage(const char* path) {
    relay_.Reset();
    ReplaceImage(nullptr);
    deferred_.reset();
    FillInfo(info_, 0, {}, 0, 0);
    if (!path || !*path) return Fail("no file given to read");
    std::string bytes, error;
    if (!FileBytes::Read(path, bytes, error)) return Fail(error);
    const std::string extension = FileBytes::Extension(path);
    HeaderFacts header;
    if (loader_.CanDecodeLater(bytes, extension, header)) {
        FillInfo(info_, bytes.size(), header.format, header.width, header.height);
        info_.depth = 8;
        info_.channels = header.channels;
        deferred_ = Deferred{path, std::move(bytes), extension, header};
        return Succeed();
    }
    Image* image = loader_.Load(path, bytes, extension, error);
    if (!image) return Fail("cannot read '" + FileBytes::FileName(path) + "': " + error);
    ReplaceImage(image);
    FillInfo(info_, bytes.size(), image->magick, uint32_t(image->columns), uint32_t(image->rows));
    info_.depth = uint32_t(image->depth);
    info_.channels = (image->colorspace == GRAYColorspace ? 1 : 3) + (image->matte ? 1 : 0);
    return Succeed();
}

bool ImgConvert::DecodeDeferred(ScaleHint hint) {
    if (!deferred_) return true;
    Deferred file = std::move(*deferred_);
    deferred_.reset();
    std::string error;
    Image* image = loader_.Load(file.path, file.bytes, file.extension, error, hint);
    if (!image) return Fail("cannot read '" + FileBytes::FileName(file.path) + "': " + error);
    ReplaceImage(image);
    return !file.upright || TurnUpright();
}

namespace {

bool SwapsSides(OrientationType orientation) {
    return orientation == LeftTopOrientation || orientation == RightTopOrientation ||
           orientation == RightBottomOrientation || orientation == LeftBottomOrientation;
}

}  // namespace

// The decode size for a resize to width x height, in the file's own orientation; only worth
// asking for when the file is at least twice as large on both sides.
ScaleHint ImgConvert::HintFor(uint32_t width, uint32_t height) const {
    const HeaderFacts& header = deferred_->header;
    if (deferred_->upright && SwapsSides(header.orientation)) std::swap(width, height);
    if (uint64_t(width) * 2 > header.width || uint64_t(height) * 2 > header.height) return {};
    return {width, height};
}

bool ImgConvert::ProbeImage(CImgInfo* info, const char* path, int, int) {
    if (!info) return Fail("no record given to probe into");
    FillInfo(*info, 0, {}, 0, 0);
    if (!path || !*path) return Fail("no file given to probe");
    std::string bytes, error;
    if (!FileBytes::Read(path, bytes, error)) return Fail(error);
    ImageFacts facts;
    if (!loader_.Probe(bytes, FileBytes::Extension(path), facts, error))
        return Fail("cannot read '" + FileBytes::FileName(path) + "': " + error);
    FillInfo(*info, bytes.size(), facts.format, facts.width, facts.height);
    return Succeed();
}

void ImgConvert::ResetOrientationTag() {
    const StringInfo* profile = GetImageProfile(image_, "exif");
    if (!profile || GetStringInfoLength(profile) < 14) return;
    StringInfo* copy = CloneStringInfo(profile);
    uint8_t* data = GetStringInfoDatum(copy);
    size_t size = GetStringInfoLength(copy);
    size_t skip = std::memcmp(data, "Exif\0\0", 6) == 0 ? 6 : 0;
    if (ExifOrientation::ResetToTopLeft(data + skip, size - skip)) SetImageProfile(image_, "exif", copy);
    DestroyStringInfo(copy);
    SetImageProperty(image_, "exif:Orientation", "1");
}

bool ImgConvert::PostReadStep() {
    if (deferred_) {
        const OrientationType orientation = deferred_->header.orientation;
        if (deferred_->upright || orientation == UndefinedOrientation || orientation == TopLeftOrientation)
            return Succeed();
        deferred_->upright = true;
        if (SwapsSides(orientation)) std::swap(info_.width, info_.height);
        return Succeed();
    }
    if (!image_) return Fail("no image loaded to turn upright");
    return TurnUpright() && Succeed();
}

bool ImgConvert::TurnUpright() {
    OrientationType orientation = image_->orientation;
    if (orientation == UndefinedOrientation || orientation == TopLeftOrientation) return true;
    ExceptionInfo* exception = AcquireExceptionInfo();
    Image* upright = AutoOrientImage(image_, orientation, exception);
    std::string error = upright ? "" : ErrorText::FromMagick("cannot turn the image upright", exception);
    DestroyExceptionInfo(exception);
    if (!upright) return Fail(error);
    ReplaceImage(upright);
    image_->orientation = TopLeftOrientation;
    ResetOrientationTag();
    info_.width = uint32_t(image_->columns);
    info_.height = uint32_t(image_->rows);
    return true;
}

bool ImgConvert::SetFormat(const char* formatName) {
    format_ = OutputFormat::Find(formatName ? formatName : "");
    if (!format_) return Fail(std::string("'") + (formatName ? formatName : "") + "' is not an output format");
    return Succeed();
}

bool ImgConvert::SetQuality(int quality, const char*, int) {
    quality_ = std::clamp(quality, 1, 100);
    return Succeed();
}

bool ImgConvert::SetDensity(double dpi, int unit) {
    if (!(dpi > 0)) return Succeed();  // no density change requested
    densityPpi_ = unit == 2 ? dpi * 2.54 : dpi;  // 2: pixels per centimetre
    return Succeed();
}

bool ImgConvert::Resize(uint32_t width, uint32_t height) {
    if (!image_ && !deferred_) return Fail("no image loaded to resize");
    std::string error;
    if (!ImageLoader::WithinLimits(width, height, error)) return Fail("cannot resize: " + error);
    relay_.Reset();
    if (deferred_ && !DecodeDeferred(HintFor(width, height))) return false;
    if (width == image_->columns && height == image_->rows) return Succeed();
    SetImageProgressMonitor(image_, &ProgressRelay::MagickMonitor, &relay_);
    ExceptionInfo* exception = AcquireExceptionInfo();
    Image* resized = ResizeImage(image_, width, height, LanczosFilter, 1.0, exception);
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
    return Succeed();
}

bool ImgConvert::WriteImage(const char* path) {
    if (!image_ && !deferred_) return Fail("no image loaded to write");
    if (!path || !*path) return Fail("no output file given");
    if (!format_) format_ = OutputFormat::Find(FileBytes::Extension(path));
    if (!format_) return Fail("no output format set for '" + FileBytes::FileName(path) + "'");
    relay_.Reset();
    if (!DecodeDeferred({})) return false;
    std::string error;
    if (!writer_.Write(image_, {*format_, quality_, densityPpi_}, path, error))
        return Fail("cannot write '" + FileBytes::FileName(path) + "': " + error);
    return Succeed();
}

CImgInfo* ImgConvert::GetImageInfo() { return &info_; }

const char* ImgConvert::GetLastErrorText() { return lastError_.c_str(); }

}  // namespace quill
