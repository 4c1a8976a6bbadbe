#include "CImgConvertTask.h"

#include "CCMNProgress.h"
#include "FailureReason.h"
#include "ResizeTarget.h"
#include "SysText.h"
#include "Text.h"

#include <QFile>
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
    cancelFlag->exchange(true);
    if (progress)
        progress->exchange(100);
    return true;
}

QString CImgConvertTask::ReserveOutput(const QString&)
{
    return {};
}

CImgConvertTask::Step CImgConvertTask::Pipeline(IImgConvert& converter, CImgTaskResult& result,
                                                const std::string& format)
{
    const std::string source = Utf8(result.sourcePath);
    if (IsCancelled() || source.empty())
        return Step::Refused;
    if (!converter.ReadImage(source.c_str()))
        return Step::Failed;
    if (IsCancelled())
        return Step::Cancelled;
    if (param.applyPostReadStep)
        converter.PostReadStep();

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

    if (param.dpi != -1) {
        if (!converter.SetDensity(double(param.dpi), 1))
            return Step::Failed;
        if (IsCancelled())
            return Step::Cancelled;
    }
    // Only a changed choice reaches the module: the default converter keeps everything.
    if (param.metadata != MetadataChoice::KeepAll && !factory_.SetMetadataMode(converter, int(param.metadata)))
        return Step::Failed;
    if (result.outputPath.isEmpty())
        result.outputPath = ReserveOutput(result.sourcePath);
    if (result.outputPath.isEmpty())
        return Step::Refused;
    return converter.WriteImage(Utf8(result.outputPath).c_str()) ? Step::Ok : Step::Failed;
}

CImgConvertTask::Step CImgConvertTask::Convert(CImgTaskResult& result, const std::string& format)
{
    QString& errorText = result.errorText;
    ConverterPtr converter = AcquireConverter(factory_);
    if (!converter) {
        errorText = shell::Text::tr("图像模块无法创建转换器");
        return Step::Failed;
    }
    std::vector<std::unique_ptr<CCMNProgress>> monitors;
    for (const StagePlan& stage : ConversionStagePlan()) {
        auto monitor = std::make_unique<CCMNProgress>(progress, cancelFlag, stage.stage);
        monitor->SetRange(stage.base, stage.span);
        monitor->SetTag(stage.tag);
        converter->RegisterMonitor(stage.stage, monitor.get());
        monitors.push_back(std::move(monitor));
    }
    const Step step = Pipeline(*converter, result, format);
    // A cancelled step may fail inside the module; its text is then of no interest.
    if (step == Step::Failed && !IsCancelled()) {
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
    if ((cancelled || failed) && !result->outputPath.isEmpty())
        QFile::remove(result->outputPath);
    result->cancelled = cancelled ? 1 : 0;
    result->code = failed ? kConversionFailed : kConverted;
    if (progress)
        progress->exchange(100);
    return true;
}

}  // namespace engine
