#pragma once
// One image conversion as a pool task: picks and reserves the output path, converts, and
// delivers the result to the notification window with a blocking message 1227.
#include "CImgConvertTask.h"
#include "EngineMessages.h"
#include "ITask.h"

namespace engine {

class CConvertTask : public CImgConvertTask, public ITask {
public:
    explicit CConvertTask(IImgConverterFactory& factory = ModuleConverterFactory())
        : CImgConvertTask(factory)
    {
    }

    bool Run() override;
    // Stops the conversion; a task that never started answers at once with a cancelled result.
    bool Cancel() override;

    QString sourcePath;
    QString outputPath;
    QString importRoot;  // see CIImage::root

private:
    void Deliver(ResultSlot result);
};

}  // namespace engine
