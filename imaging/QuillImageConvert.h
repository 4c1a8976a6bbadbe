#pragma once
// Public interface of the imaging module QuillImageConvert2022. Every string crossing this
// boundary is UTF-8. The virtual slot order of both interfaces is part of the binary contract.
#include <cstddef>
#include <cstdint>

#if defined(QUILL_IMAGING_BUILD)
#define QUILL_IMAGING_API __attribute__((visibility("default")))
#else
#define QUILL_IMAGING_API
#endif

// Receives progress of one processing stage. Called on the converter's thread or on one of
// ImageMagick's worker threads, never concurrently for the same converter.
class IMonitorProgress {
public:
    virtual ~IMonitorProgress() = default;
    virtual bool OnProgress(const char* tag, int done, int total) = 0;
    virtual int GetStage() { return -1; }
    virtual bool IsCancelled() = 0;
};

// Stage numbers the caller registers monitors for, with the tag prefix each one receives.
enum QuillStage : int {
    kStageLoad = 0,     // "Load/"
    kStageSave = 1,     // "Save/"
    kStageResize = 2,   // "Resize/"
    kStageDither1 = 3,  // "Dither/"
    kStageDither2 = 4,  // "Dither/"
};

// Facts about one image file. Only the fields below are read by callers; the rest is the
// module's own space (it keeps the format name there).
struct CImgInfo {
    char format[64];  // upper-case format name of the source, e.g. "JPEG"
    uint8_t reserved[2052 - 64];
    uint32_t fileSize;  // bytes (saturated at 4 GiB - 1)
    uint32_t width;
    uint32_t height;
    uint32_t depth;  // bits per sample
    uint32_t channels;
    uint32_t reserved2;
    uint8_t failed;  // non-zero when the file cannot be read
    uint8_t reserved3[3];
};

static_assert(sizeof(CImgInfo) == 2080);
static_assert(offsetof(CImgInfo, fileSize) == 2052);
static_assert(offsetof(CImgInfo, width) == 2056);
static_assert(offsetof(CImgInfo, height) == 2060);
static_assert(offsetof(CImgInfo, failed) == 2076);

// One conversion: load, optionally turn upright and resize, write. Used by one thread only.
// What a converter copies from the source's metadata into the files it writes.
enum QuillMetadataMode : int {
    kMetadataKeepAll = 0,     // EXIF, XMP, colour profile and the rest, as read
    kMetadataNoLocation = 1,  // all but GPS positions and place names
    kMetadataColourOnly = 2,  // the colour profile alone
};

class IImgConvert {
public:
    virtual void RegisterMonitor(int stage, IMonitorProgress* monitor) = 0;
    virtual bool PostReadStep() = 0;
    virtual bool SetFormat(const char* formatName) = 0;
    virtual bool ReadImage(const char* path) = 0;
    virtual bool ProbeImage(CImgInfo* info, const char* path, int reserved1, int reserved2) = 0;
    virtual bool WriteImage(const char* path) = 0;
    virtual bool SetQuality(int quality, const char* formatName, int extra) = 0;
    virtual bool Resize(uint32_t width, uint32_t height) = 0;
    virtual bool SetDensity(double dpi, int unit) = 0;
    virtual CImgInfo* GetImageInfo() = 0;
    virtual const char* GetLastErrorText() = 0;

protected:
    ~IImgConvert() = default;  // destroyed through ReleaseImgConvert only
};

extern "C" {
// Starts ImageMagick with the module's policy; temporary files go to moduleImageDir.
QUILL_IMAGING_API bool OnInitMagick(const char* programDir, const char* moduleImageDir, const char* errorLogPath);
// Releases what a batch left behind (pixel caches, temporary files); converters may follow.
QUILL_IMAGING_API void OnOverMagick();
QUILL_IMAGING_API IImgConvert* CrceateImgConvert();
QUILL_IMAGING_API void ReleaseImgConvert(IImgConvert* converter);
// Memory one conversion may use, in bytes (0: the machine's memory / (workers + 1), at most
// 4 GiB). A file whose declared size needs more is refused from its header. `chosen` says the
// user asked for this budget: then all of it may be held in memory; of a budget worked out by
// the program, at most 1 GiB of pixels is, and ImageMagick caches the rest on disk. Applies to
// converters created from now on.
QUILL_IMAGING_API void QuillSetMemoryBudget(uint64_t bytes, bool chosen);
// What `converter` keeps of the source's metadata in the files it writes from now on (a
// QuillMetadataMode; kMetadataKeepAll until set). False for an unknown mode or a failed call.
QUILL_IMAGING_API bool QuillSetMetadataMode(IImgConvert* converter, int mode);
// A mark `converter` draws over every output from now on, after resizing: `text` (white with a
// dark outline), or the image file `imagePath` when `text` is empty; both empty: none. `position`
// 0..8 (top-left, top, top-right, left, centre, right, bottom-left, bottom, bottom-right);
// `marginPct` 0..50 of the output's shorter side; `opacityPct` 1..100; `sizePct` 1..100, the
// mark's width in percent of the output's. False for a value out of range or a failed call.
QUILL_IMAGING_API bool QuillSetWatermark(IImgConvert* converter, const char* text, const char* imagePath, int position,
                                         int marginPct, int opacityPct, int sizePct);
// How many bytes WriteImage would write now, estimated from encodes of tiles cut from all over the
// image at its output size (small images: the whole image), scaled by pixels; nothing is written.
// Slower than a probe, far quicker than a write of a large image. False on failure.
QUILL_IMAGING_API bool QuillEstimateOutputBytes(IImgConvert* converter, uint64_t* bytes);
// Why the last failed call of `converter` failed: a reason code on the first line, then one
// "key=value" line per value (see ErrorReason.h for the codes). GetLastErrorText keeps the full
// account. Valid until the next call on `converter`.
QUILL_IMAGING_API const char* QuillGetLastErrorReason(IImgConvert* converter);
// How long one file may take, in seconds; 0 (the default) scales the limit with the pixels read
// and written (2 minutes plus 3 s per megapixel). Whatever the limit, a helper that shows no
// progress and uses no processor time for 30 s is stopped. Applies to calls from now on.
QUILL_IMAGING_API void QuillSetTimeLimit(uint32_t seconds);
// The protections the conversion helpers run under, one line each (starts a helper to learn them;
// after OnInitMagick). The text stays valid until the next call.
QUILL_IMAGING_API const char* QuillSandboxStatus();
}
