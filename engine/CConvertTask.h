#pragma once
// One image conversion as a pool task: converts, picks and reserves the output path just before
// writing, and delivers the result to the notification window with a blocking message 1227.
#include "CImgConvertTask.h"
#include "EngineMessages.h"
#include "ITask.h"

#include <functional>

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
    QString outputPath;    // known once the conversion has reached its write
    QString importRoot;    // see CIImage::root
    QString rootName;      // the name importRoot's folder gets in the output folder (see TopFolderNames)
    int number = 1;        // the file's place in the list, from 1, for name patterns
    PixelSize listedSize;  // as the file was listed, for deciding a skip before any image work

    // The output name `source` asks for under `param` (a pattern applied, nothing reserved);
    // empty with `error` set when the pattern gives no safe name.
    static QString PlannedPath(const QString& source, const CImgParam& param, const QString& root,
                               const QString& rootName, int number, PixelSize size, QString& error);
    // Told on the worker, once the output name is taken and before anything is written to it.
    std::function<void(const QString& source, const QString& output)> onReserved;

protected:
    OutputClaim ReserveOutput(const QString& source, PixelSize size) override;

private:
    void Deliver(ResultSlot result);
};

}  // namespace engine
