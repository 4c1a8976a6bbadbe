#pragma once
// Probes one file for its pixel size and file size before it is listed, and the two cheap
// import checks (already listed? importable extension?) made before that.
#include "CImgTaskResult.h"
#include "ImgConverterFactory.h"
#include "MsgWindow.h"

#include <QString>
#include <atomic>
#include <cstdint>

namespace engine {

// Import error codes, each with its message in the error list.
enum ImportError : int {
    kErrUnsupportedFormat = 0,  // "不兼容该文件格式"
    kErrAlreadyListed = 1,      // "已存在文件"
    kErrAnalysisFailed = 2,     // "解析失败"
    kErrConversion = 5,         // "文件转换错误"
};

// What the import checks need of the file list and the error list.
class IImportSink {
public:
    virtual ~IImportSink() = default;
    virtual bool IsListed(const QString& path) const = 0;
    virtual void AddImportError(int code, const QString& text) = 0;
};

// What probing one file gives.
enum class AnalysisOutcome : int {
    Probed = 0,  // the result holds its size and dimensions
    Failed = 2,  // errorText says why
};

// What the import check says of one path.
enum class ImportCheck : int {
    Accepted = 0,
    UnsupportedFormat = -1,  // the extension is not importable
    AlreadyListed = -2,
};

class CImgAnalyzeTask {
public:
    // A probe stops soon after `cancelled` (if given) turns non-zero.
    explicit CImgAnalyzeTask(IImgConverterFactory& factory = ModuleConverterFactory(),
                             const std::atomic<int>* cancelled = nullptr);
    virtual ~CImgAnalyzeTask() = default;

    virtual AnalysisOutcome Run(CImgTaskResult* result);

private:
    IImgConverterFactory& factory_;
    const std::atomic<int>* cancelled_;
};

// "1.50KB": the size in the largest unit below 1024, with two decimals of the last remainder.
QString SizeText(uint32_t bytes);
// "3000*2000"
QString DimText(int64_t width, int64_t height);

// Whether the path's extension is one an import takes; touches no disk, safe on any thread.
bool IsImportableName(const QString& path);
// Rejections are reported to the sink.
ImportCheck CheckImport(const QString& path, IImportSink& sink);

}  // namespace engine
