#include "CConvertTask.h"

#include "OutputPaths.h"

namespace engine {

void CConvertTask::Deliver(ResultSlot result)
{
    // Blocks until the window has handled the result; one it did not take is freed here.
    SendResult(notifyWnd, std::move(result));
}

bool CConvertTask::Run()
{
    started = true;  // from here on a cancel is answered by this run, never by Cancel itself
    auto result = std::make_unique<CImgTaskResult>();
    result->sourcePath = sourcePath;
    result->code = kConversionFailed;
    if (!sourcePath.isEmpty())
        CImgConvertTask::Run(result.get());
    outputPath = result->outputPath;
    Deliver(std::move(result));
    return true;
}

QString CConvertTask::ReserveOutput(const QString& source)
{
    const QString output = ComputeOutputPath(source, param, importRoot);
    if (onReserved && !output.isEmpty())
        onReserved(source, output);
    return output;
}

bool CConvertTask::Cancel()
{
    CImgConvertTask::Cancel();
    // A task a worker has taken answers from its own run (which sees the cancel flag).
    if (!started && !(state & TS_RUNNING)) {
        auto result = std::make_unique<CImgTaskResult>();
        result->sourcePath = sourcePath;
        result->cancelled = 1;
        Deliver(std::move(result));
    }
    return true;
}

}  // namespace engine
