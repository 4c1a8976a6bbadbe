#pragma once
// One image conversion as a pool task: converts, picks and reserves the output path just before
// writing, and delivers the result to the notification window with a blocking message 1227.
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
    CConvertTask(IImgConverterFactory& factory, const CImgParam& settings)
        : CImgConvertTask(factory, settings)
    {
    }

    bool Run() override;
    // Stops the conversion; a task that never started answers at once with a cancelled result.
    bool Cancel() override;

    QString sourcePath;
    QString outputPath;  // known once the conversion has reached its write
    QString importRoot;  // see CIImage::root

protected:
    QString ReserveOutput(const QString& source) override;

private:
    void Deliver(ResultSlot result);
};

}  // namespace engine
