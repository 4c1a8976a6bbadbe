// The C entry points of the module. Converters run their work in helper processes.
#include <filesystem>

#include "ErrorLog.h"
#include "HelperPool.h"
#include "ModulePath.h"
#include "RemoteConvert.h"
#include "WatermarkStyle.h"

extern "C" {

// Null arguments become empty strings. The result says only whether policy.xml lies beside the
// module: the log path, the directory and the pool are set up either way.
QUILL_IMAGING_API bool OnInitMagick(const char* programDir, const char* moduleImageDir, const char* errorLogPath) {
    const std::string tempDir = moduleImageDir ? moduleImageDir : "";
    quill::ErrorLog::Instance().SetPath(errorLogPath ? errorLogPath : "");
    if (!tempDir.empty()) {
        std::error_code ec;
        // A failure to create the directory stays in ec and is not reported; the pool is still
        // given the path.
        std::filesystem::create_directories(tempDir, ec);
    }
    quill::HelperPool::Instance().Configure(programDir ? programDir : "", tempDir, errorLogPath ? errorLogPath : "");
    const bool havePolicy = std::filesystem::exists(std::filesystem::path(quill::ModuleDirectory()) / "policy.xml");
    if (!havePolicy) quill::ErrorLog::Instance().Warning("policy.xml missing beside the imaging module; system limits apply");
    return havePolicy;
}

QUILL_IMAGING_API void OnOverMagick() { quill::HelperPool::Instance().FinishBatch(); }

// Each call returns a new RemoteConvert, which the caller holds until it passes it to
// ReleaseImgConvert.
QUILL_IMAGING_API IImgConvert* CrceateImgConvert() { return new quill::RemoteConvert(); }

// The cast assumes the pointer came from CrceateImgConvert; deleting a null pointer does nothing.
QUILL_IMAGING_API void ReleaseImgConvert(IImgConvert* converter) { delete static_cast<quill::RemoteConvert*>(converter); }

QUILL_IMAGING_API void QuillSetMemoryBudget(uint64_t bytes, bool chosen) {
    quill::HelperPool::Instance().SetBudget(bytes, chosen);
}

QUILL_IMAGING_API bool QuillSetMetadataMode(IImgConvert* converter, int mode) {
    // A null converter gives false without any call.
    return converter && static_cast<quill::RemoteConvert*>(converter)->SetMetadataMode(mode);
}

QUILL_IMAGING_API bool QuillSetWatermark(IImgConvert* converter, const char* text, const char* imagePath, int position,
                                         int marginPct, int opacityPct, int sizePct) {
    // Null strings become empty ones; the numbers pass through unchanged to SetWatermark.
    const quill::WatermarkStyle style{text ? text : "", imagePath ? imagePath : "", position, marginPct, opacityPct, sizePct};
    return converter && static_cast<quill::RemoteConvert*>(converter)->SetWatermark(style);
}

QUILL_IMAGING_API bool QuillEstimateOutputBytes(IImgConvert* converter, uint64_t* bytes) {
    uint64_t estimate = 0;
    const bool ok = converter && bytes && static_cast<quill::RemoteConvert*>(converter)->EstimateBytes(estimate);
    // Whenever the pointer is given, *bytes is written, with 0 when the converter is null, so the
    // caller always finds a defined value.
    if (bytes) *bytes = estimate;
    return ok;
}

QUILL_IMAGING_API const char* QuillGetLastErrorReason(IImgConvert* converter) {
    // A null converter gives an empty string rather than a null pointer.
    return converter ? static_cast<quill::RemoteConvert*>(converter)->GetLastErrorReason() : "";
}

// The limit is set through a static of RemoteConvert, not on any one converter.
QUILL_IMAGING_API void QuillSetTimeLimit(uint32_t seconds) { quill::RemoteConvert::SetTimeLimit(std::chrono::seconds(seconds)); }

QUILL_IMAGING_API const char* QuillSandboxStatus() {
    // The text lives in one static string that each call overwrites, so a returned pointer stays
    // valid only until the next call.
    static std::string status;
    status = quill::RemoteConvert::SandboxStatus();
    return status.c_str();
}
}
