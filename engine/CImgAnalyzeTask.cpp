/*
 * Probes one file through a converter from the factory and fills the result with size and
 * dimension texts or an error text. A monitor tied to the cancel flag can cut a slow probe short.
 * The file also formats those texts and makes the import checks: whether the file is already
 * listed, then whether its extension is importable, with each rejection reported to the sink.
 */
#include "CImgAnalyzeTask.h"

#include "CImgFormatInfo.h"
#include "FailureReason.h"
#include "OutputPaths.h"
#include "SysText.h"
#include "Text.h"

#include <map>

namespace engine {

CImgAnalyzeTask::CImgAnalyzeTask(IImgConverterFactory& factory, const std::atomic<int>* cancelled)
    : factory_(factory)
    , cancelled_(cancelled)
{
}

namespace {

// The module asks its monitors whether to stop: a probe of a slow file ends soon after Cancel.
class ProbeCancel final : public IMonitorProgress {
public:
    explicit ProbeCancel(const std::atomic<int>* cancelled)
        : cancelled_(cancelled)
    {
    }
    bool OnProgress(const char*, int, int) override { return true; }
    int GetStage() override { return kStageLoad; }
    bool IsCancelled() override { return cancelled_ && cancelled_->load() != 0; }

private:
    const std::atomic<int>* cancelled_;
};

}  // namespace

QString SizeText(uint32_t bytes)
{
    static const char* const kUnits[] = {"B", "KB", "MB", "GB"};
    long long q = bytes;
    uint32_t r = 0;
    int unit = 0;
    // Only the remainder of the last division is kept: 1100 bytes gives q 1, r 76, fraction
    // int(76/10.24) = 7, so "1.07KB". A uint32_t stays below 4 GB, so unit never passes 3 (GB).
    while (q >= 1024) {
        r = uint32_t(q & 1023);
        q >>= 10;
        ++unit;
    }
    const int fraction = int(double(r) / 10.24);
    return QString::asprintf("%lld.%02d%s", q, fraction, kUnits[unit]);
}

QString DimText(int64_t width, int64_t height)
{
    return QString::asprintf("%d*%d", int(width), int(height));
}

AnalysisOutcome CImgAnalyzeTask::Run(CImgTaskResult* result)
{
    if (!result || result->sourcePath.isEmpty())
        return AnalysisOutcome::Failed;
    std::string source;
    shell::WideToUtf8(result->sourcePath, source);

    ProbeCancel monitor(cancelled_);  // outlives the converter that holds it
    const ConverterPtr converter = AcquireConverter(factory_);
    // The monitor is registered only when a cancel flag was given; without one the probe runs to
    // its end.
    if (converter && cancelled_)
        converter->RegisterMonitor(kStageLoad, &monitor);
    CImgInfo info{};
    // The probe's answer is in info.failed; the call's own result adds nothing to it.
    const bool probed = converter && converter->ProbeImage(&info, source.c_str(), 0, 0);
    AnalysisOutcome outcome = AnalysisOutcome::Failed;
    if (!converter) {
        result->errorText = shell::Text::tr("图像模块无法创建转换器");
    } else if (probed && !info.failed) {
        result->sizeText = SizeText(info.fileSize);
        result->width = info.width;
        result->height = info.height;
        result->dimText = DimText(info.width, info.height);
        outcome = AnalysisOutcome::Probed;
    } else {
        // Covers both a false return and a probe that reports failure in info.failed; the module
        // gives the reason text.
        result->errorText = FailureText(factory_, *converter);
    }
    result->code = outcome == AnalysisOutcome::Failed ? kAnalysisFailed : kAnalysed;
    return outcome;
}

bool IsImportableName(const QString& path)
{
    // Built once, on the first call; the extension is lowered before lookup, so "A.JPG" and
    // "a.jpg" are looked up alike.
    static const std::map<QString, CImgFormatInfo> importable = BuildOfferedImportMap();
    return importable.count(ExtensionOf(path).toLower()) > 0;
}

ImportCheck CheckImport(const QString& path, IImportSink& sink)
{
    // The listed check comes first, so a listed file with an unsupported extension is reported
    // only as already listed.
    if (sink.IsListed(path)) {
        sink.AddImportError(kErrAlreadyListed, path);
        return ImportCheck::AlreadyListed;
    }
    if (!IsImportableName(path)) {
        sink.AddImportError(kErrUnsupportedFormat, path);
        return ImportCheck::UnsupportedFormat;
    }
    return ImportCheck::Accepted;
}

}  // namespace engine
