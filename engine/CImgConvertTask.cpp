/*
 * Converts one source file through a converter from the factory: read, orient, set the format,
 * resize, set quality, density, metadata and watermark, then either estimate the output bytes or
 * write the output. For a format that takes a byte cap, it first searches for a quality that meets
 * the cap. Run drives Convert, which registers one progress monitor per stage plan entry on the
 * task's progress and cancel flag, then calls Pipeline, which checks the cancel flag after each
 * module call. Afterwards Run removes a reserved output after a failure or cancel, sets the result
 * code and records the byte sizes.
 */
#include "CImgConvertTask.h"

#include "CCMNProgress.h"
#include "FailureReason.h"
#include "ResizeTarget.h"
#include "SysText.h"
#include "Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <memory>
#include <vector>

namespace engine {

namespace {

std::string Utf8(const QString& text)
{
    std::string out;
    shell::WideToUtf8(text, out);
    return out;
}

}  // namespace

CImgConvertTask::CImgConvertTask(IImgConverterFactory& factory)
    : factory_(factory)
{
}

CImgConvertTask::CImgConvertTask(IImgConverterFactory& factory, const CImgParam& settings)
    : param(settings)
    , factory_(factory)
{
}

bool CImgConvertTask::Cancel()
{
    // Progress jumps to 100 at once; Pipeline sees the flag at its next IsCancelled check.
    cancelFlag->exchange(true);
    cancelFlag->notify_all();  // for whoever waits on the flag itself
    if (progress)
        progress->exchange(100);
    return true;
}

// The base task has nowhere to write: an empty path with an error text makes Pipeline return
// Refused, where an empty error would mean Skipped.
OutputClaim CImgConvertTask::ReserveOutput(const QString&, PixelSize)
{
    return {QString(), false, shell::Text::tr("没有输出文件")};
}

bool CImgConvertTask::TakesTargetSize(const QString& format)
{
    // Only these formats take a byte cap; the others ignore maxBytes both when estimating and when
    // writing.
    static const QStringList kFormats{QStringLiteral("JPG"), QStringLiteral("JPEG"), QStringLiteral("WEBP"),
                                      QStringLiteral("AVIF"), QStringLiteral("JXL")};
    return kFormats.contains(format);
}

CImgConvertTask::Step CImgConvertTask::FitTargetSize(IImgConvert& converter, CImgTaskResult& result,
                                                     const std::string& format)
{
    // Trial encodes go to a file of our own; the output itself is written once, at the end.
    QTemporaryFile trial(QDir::tempPath() + QStringLiteral("/norvale-size-XXXXXX"));
    // Opening creates the file under a unique name. It is closed at once so the encoder can write
    // to that name, and QTemporaryFile still removes it when it goes out of scope.
    if (!trial.open()) {
        result.errorText = shell::Text::tr("无法创建临时文件：%1").arg(trial.errorString());
        return Step::Failed;
    }
    trial.close();
    const std::string trialPath = Utf8(trial.fileName());
    qint64 smallest = -1;
    int trials = 0;
    const auto fits = [&](int quality, Step& step) {
        ++trials;
        step = Step::Ok;
        if (!converter.SetQuality(quality, format.c_str(), param.qualityExtra) ||
            !converter.WriteImage(trialPath.c_str()))
            step = Step::Failed;
        else if (IsCancelled())
            step = Step::Cancelled;
        // The size is read even after a failed write; smallest keeps the least size seen, for the
        // error text.
        const qint64 size = QFileInfo(trial.fileName()).size();
        smallest = smallest < 0 ? size : std::min(smallest, size);
        return step == Step::Ok && size <= param.maxBytes;
    };
    // The chosen quality (100 unless the user lowered it) first; then bisection of [1, quality):
    // each quality that fits raises the floor, so the last one that fits is the highest found,
    // and the one just above it was tried and did not fit. Where an encoder's size is not
    // monotone in quality, a lower quality tried later never replaces one that fitted. At most
    // kTargetSizeTrials encodes, and the real write.
    Step step = Step::Ok;
    int best = 0;
    // With quality 100 and a cap met only at 60 and below, the trials run 100 (no), 50 (yes), 75,
    // 62 (no), 56, 59, 60 (yes), 61 (no), ending with 60 if the trial limit allows eight.
    if (fits(param.quality, step)) {
        best = param.quality;
    } else {
        int low = 1, high = param.quality - 1;
        while (step == Step::Ok && low <= high && trials < kTargetSizeTrials) {
            const int middle = (low + high) / 2;
            if (fits(middle, step)) {
                best = std::max(best, middle);
                low = middle + 1;
            } else {
                high = middle - 1;
            }
        }
    }
    // A failed or cancelled trial ends the search, even when an earlier quality had fitted.
    if (step != Step::Ok)
        return step;
    // best stays 0 only when no trial fitted, including when the trial limit ended the search
    // before any fit.
    if (best == 0) {
        result.errorText =
            shell::Text::tr("即使质量为 1，输出也有 %1 字节，超过目标大小 %2 字节").arg(smallest).arg(param.maxBytes);
        return Step::Failed;
    }
    result.quality = best;
    // The chosen quality is set again because the last trial may have left another quality on the
    // converter.
    return converter.SetQuality(best, format.c_str(), param.qualityExtra) ? Step::Ok : Step::Failed;
}

void CImgConvertTask::CopyModificationTime(const QString& source, const QString& output)
{
    struct stat st { };
    // If the source cannot be stat'ed, the output keeps its own times. A failed utimensat is not
    // checked, so it never fails the conversion.
    if (::stat(QFile::encodeName(source).constData(), &st) != 0)
        return;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, QFile::encodeName(output).constData(), times, 0);
}

CImgConvertTask::Step CImgConvertTask::Pipeline(IImgConvert& converter, CImgTaskResult& result,
                                                const std::string& format)
{
    const std::string source = Utf8(result.sourcePath);
    // Refused, not Failed: nothing was tried, so Convert does not fetch the module's failure text.
    if (IsCancelled() || source.empty())
        return Step::Refused;
    if (!converter.ReadImage(source.c_str()))
        return Step::Failed;
    if (IsCancelled())
        return Step::Cancelled;
    if (param.applyPostReadStep)
        converter.PostReadStep();

    // Without image info the size is 0 by 0, and ResizeTarget gets it as such.
    const CImgInfo* info = converter.GetImageInfo();
    const uint32_t width = info ? info->width : 0;
    const uint32_t height = info ? info->height : 0;

    if (!converter.SetFormat(format.c_str()))
        return Step::Failed;
    if (IsCancelled())
        return Step::Cancelled;

    // The size reported after PostReadStep is the upright one, so modes apply to what the user sees.
    if (const std::optional<PixelSize> target = ResizeTarget(param, {width, height})) {
        if (!converter.Resize(target->width, target->height))
            return Step::Failed;
        if (IsCancelled())
            return Step::Cancelled;
    }

    if (!converter.SetQuality(param.quality, format.c_str(), param.qualityExtra))
        return Step::Failed;
    if (IsCancelled())
        return Step::Cancelled;
    // The size the output will have, or the source size when no resize applies; ReserveOutput is
    // given it.
    const PixelSize written = ResizeTarget(param, {width, height}).value_or(PixelSize{width, height});

    // -1 leaves the density as the converter has it.
    if (param.dpi != -1) {
        if (!converter.SetDensity(double(param.dpi), 1))
            return Step::Failed;
        if (IsCancelled())
            return Step::Cancelled;
    }
    // Only a changed choice reaches the module: the default converter keeps everything.
    if (param.metadata != MetadataChoice::KeepAll && !factory_.SetMetadataMode(converter, int(param.metadata)))
        return Step::Failed;
    if (param.watermark.IsSet() && !factory_.SetWatermark(converter, param.watermark))
        return Step::Failed;
    // An estimate stops before the byte-cap search and the write. On a capped format the estimate
    // is limited to the cap: 300000 estimated under a 200000 cap reports 200000.
    if (estimateOnly) {
        const std::optional<qint64> bytes = factory_.EstimateBytes(converter);
        if (!bytes)
            return Step::Failed;
        const bool capped = param.maxBytes > 0 && TakesTargetSize(param.format);
        result.outputBytes = capped ? std::min(*bytes, param.maxBytes) : *bytes;
        return Step::Ok;
    }
    if (param.maxBytes > 0 && TakesTargetSize(param.format)) {
        const Step fitted = FitTargetSize(converter, result, format);
        if (fitted != Step::Ok)
            return fitted;
    }
    // A path already in the result skips reservation. Only a claim sets removeOnFailure_, so Run
    // deletes only a file this task reserved.
    if (result.outputPath.isEmpty()) {
        const OutputClaim claim = ReserveOutput(result.sourcePath, written);
        if (claim.path.isEmpty()) {
            result.errorText = claim.error;
            // An empty path with no error means the output is left alone (Skipped); with an error
            // it is Refused.
            return claim.error.isEmpty() ? Step::Skipped : Step::Refused;
        }
        result.outputPath = claim.path;
        removeOnFailure_ = claim.reserved;
    }
    return converter.WriteImage(Utf8(result.outputPath).c_str()) ? Step::Ok : Step::Failed;
}

CImgConvertTask::Step CImgConvertTask::Convert(CImgTaskResult& result, const std::string& format)
{
    QString& errorText = result.errorText;
    // Set on the factory before a converter is acquired, so the current setting applies to this
    // conversion.
    factory_.SetTimeLimit(param.timeLimitSeconds);  // the module's one limit, as the settings say now
    ConverterPtr converter = AcquireConverter(factory_);
    if (!converter) {
        errorText = shell::Text::tr("图像模块无法创建转换器");
        return Step::Failed;
    }
    std::vector<std::unique_ptr<CCMNProgress>> monitors;
    for (const StagePlan& stage : ConversionStagePlan()) {
        // Every stage monitor shares the task's progress and cancel flag, each mapping its stage
        // onto its own base and span.
        auto monitor = std::make_unique<CCMNProgress>(progress, cancelFlag, stage.stage);
        monitor->SetRange(stage.base, stage.span);
        monitor->SetTag(stage.tag);
        converter->RegisterMonitor(stage.stage, monitor.get());
        monitors.push_back(std::move(monitor));
    }
    const Step step = Pipeline(*converter, result, format);
    // A cancelled step may fail inside the module; its text is then of no interest.
    if (step == Step::Failed && !IsCancelled() && errorText.isEmpty()) {
        errorText = FailureText(factory_, *converter);
    }
    converter.reset();  // released before the monitors it holds
    return step;
}

bool CImgConvertTask::Run(CImgTaskResult* result)
{
    if (!result)
        return false;
    started = true;
    const Step step = Convert(*result, Utf8(param.format));

    const bool cancelled = IsCancelled();
    const bool failed = step == Step::Failed || step == Step::Refused;
    // A skipped step keeps the existing file; after a failure or cancel, only an output this task
    // reserved is removed.
    if ((cancelled || failed) && !result->outputPath.isEmpty() && removeOnFailure_)
        QFile::remove(result->outputPath);
    result->cancelled = cancelled ? 1 : 0;
    // Failed and Refused give kConversionFailed, Skipped gives kSkipped, and Ok or Cancelled give
    // kConverted, the cancel being told by result->cancelled.
    result->code = failed ? kConversionFailed : step == Step::Skipped ? kSkipped : kConverted;
    // Dates and sizes only after a finished real write; an estimate keeps the outputBytes that
    // Pipeline set.
    if (result->code == kConverted && !cancelled && !estimateOnly) {
        if (param.keepDates)
            CopyModificationTime(result->sourcePath, result->outputPath);
        result->inputBytes = QFileInfo(result->sourcePath).size();
        result->outputBytes = QFileInfo(result->outputPath).size();
    }
    // Progress ends at 100 whatever the outcome.
    if (progress)
        progress->exchange(100);
    return true;
}

}  // namespace engine
