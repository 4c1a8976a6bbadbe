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
    outputPath = sourcePath.isEmpty() ? QString() : ComputeOutputPath(sourcePath, param, importRoot);
    auto result = std::make_unique<CImgTaskResult>();
    result->sourcePath = sourcePath;
    result->outputPath = outputPath;
    result->code = kConversionFailed;
    if (!sourcePath.isEmpty() && !outputPath.isEmpty())
        CImgConvertTask::Run(result.get());
    Deliver(std::move(result));
    return true;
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
