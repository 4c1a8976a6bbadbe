// The C entry points of the module.
#include "ImgConvert.h"
#include "MagickSession.h"

extern "C" {

QUILL_IMAGING_API bool OnInitMagick(const char* programDir, const char* moduleImageDir, const char* errorLogPath) {
    return quill::MagickSession::Start(programDir ? programDir : "", moduleImageDir ? moduleImageDir : "",
                                       errorLogPath ? errorLogPath : "");
}

QUILL_IMAGING_API void OnOverMagick() { quill::MagickSession::FinishBatch(); }

QUILL_IMAGING_API IImgConvert* CrceateImgConvert() { return new quill::ImgConvert(); }

QUILL_IMAGING_API void ReleaseImgConvert(IImgConvert* converter) {
    delete static_cast<quill::ImgConvert*>(converter);
}

}
