#pragma once
// Probes one file for its pixel size and file size before it is listed, and the two cheap
// import checks (already listed? importable extension?) made before that.
#include "CImgTaskResult.h"
#include "ImgConverterFactory.h"
#include "MsgWindow.h"

#include <QString>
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

class CImgAnalyzeTask {
public:
    explicit CImgAnalyzeTask(IImgConverterFactory& factory = ModuleConverterFactory());
    virtual ~CImgAnalyzeTask() = default;

    // 0 when the file was probed (result filled), 2 when it could not be (errorText then says why).
    virtual int Run(CImgTaskResult* result);

private:
    IImgConverterFactory& factory_;
};

// "1.50KB": the size in the largest unit below 1024, with two decimals of the last remainder.
QString SizeText(uint32_t bytes);
// "3000*2000"
QString DimText(int64_t width, int64_t height);

// 0 when accepted, -2 when already listed, -1 when the extension is not importable; rejections
// are reported to the sink.
int CheckImport(const QString& path, IImportSink& sink);

}  // namespace engine
