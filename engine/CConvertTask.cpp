#include "CConvertTask.h"

#include "OutputPaths.h"

namespace engine {

void CConvertTask::Deliver(CImgTaskResult* result)
{
    // Blocks until the window has taken the result. A receiver that takes it answers non-zero;
    // 0 means nobody did (no window, or it was destroyed meanwhile), so it is ours to free.
    if (shell::SendMessage(notifyWnd, UM_FILE_CONVERTED, reinterpret_cast<uintptr_t>(result), 0) == 0)
        delete result;
}

bool CConvertTask::Run()
{
    started = true;  // from here on a cancel is answered by this run, never by Cancel itself
    outputPath = sourcePath.isEmpty() ? QString() : ComputeOutputPath(sourcePath, param);
    auto* result = new CImgTaskResult;
    result->sourcePath = sourcePath;
    result->outputPath = outputPath;
    result->code = kConversionFailed;
    if (!sourcePath.isEmpty() && !outputPath.isEmpty())
        CImgConvertTask::Run(result);
    Deliver(result);
    return true;
}

bool CConvertTask::Cancel()
{
    CImgConvertTask::Cancel();
    // A task a worker has taken answers from its own run (which sees the cancel flag).
    if (!started && !(state & TS_RUNNING)) {
        auto* result = new CImgTaskResult;
        result->sourcePath = sourcePath;
        result->cancelled = 1;
        Deliver(result);
    }
    return true;
}

}  // namespace engine
