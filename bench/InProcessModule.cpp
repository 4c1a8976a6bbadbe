// The imaging module with its converters in the calling process and no helper processes: the
// yardstick bench/isolation-cost.sh times the helpers against. Never installed or shipped.
#include "ImgConvert.h"
#include "MagickSession.h"
#include "MemoryBudget.h"

extern "C" {

// Null paths are passed on as empty strings. The caches are bound to the budget whether or not
// Start succeeded, and only Start's result is returned.
QUILL_IMAGING_API bool OnInitMagick(const char* programDir, const char* moduleImageDir, const char* errorLogPath)
{
    const bool started = quill::MagickSession::Start(programDir ? programDir : "", moduleImageDir ? moduleImageDir : "",
                                                     errorLogPath ? errorLogPath : "");
    quill::MagickSession::BindCachesToBudget();  // as a helper binds them, so both do the same work
    return started;
}

QUILL_IMAGING_API void OnOverMagick()
{
    quill::MagickSession::FinishBatch();
}

// The caller owns the returned converter and hands it back to ReleaseImgConvert, which deletes it
// as a quill::ImgConvert, so only pointers made here may be released there.
QUILL_IMAGING_API IImgConvert* CrceateImgConvert()
{
    return new quill::ImgConvert();
}

QUILL_IMAGING_API void ReleaseImgConvert(IImgConvert* converter)
{
    delete static_cast<quill::ImgConvert*>(converter);
}

QUILL_IMAGING_API void QuillSetMemoryBudget(uint64_t bytes, bool chosen)
{
    // Rebinding right after Set makes the caches follow the new budget at once.
    quill::MemoryBudget::Set(bytes, chosen);
    quill::MagickSession::BindCachesToBudget();
}

QUILL_IMAGING_API bool QuillSetMetadataMode(IImgConvert* converter, int mode)
{
    return converter && static_cast<quill::ImgConvert*>(converter)->SetMetadataMode(mode);
}

QUILL_IMAGING_API bool QuillSetWatermark(IImgConvert* converter, const char* text, const char* imagePath, int position,
                                         int marginPct, int opacityPct, int sizePct)
{
    // Null strings become empty ones; with a null converter nothing is set and false is returned.
    const quill::WatermarkStyle style{text ? text : "", imagePath ? imagePath : "", position, marginPct, opacityPct,
                                      sizePct};
    return converter && static_cast<quill::ImgConvert*>(converter)->SetWatermark(style);
}

// A null converter gives false. When bytes is not null, *bytes is always written, with 0 whenever
// the estimate fails.
QUILL_IMAGING_API bool QuillEstimateOutputBytes(IImgConvert* converter, uint64_t* bytes)
{
    uint64_t estimate = 0;
    const bool ok = converter && bytes && static_cast<quill::ImgConvert*>(converter)->EstimateBytes(estimate);
    if (bytes)
        *bytes = estimate;
    return ok;
}
}
