#pragma once
// Converts one source file into one output file with a private copy of the settings:
// read, turn upright, set format, resize, set quality, set density, write; the cancel flag is
// checked after every step, and a failed or cancelled conversion leaves no output behind.
#include "CImgParam.h"
#include "CImgTaskResult.h"
#include "ImgConverterFactory.h"
#include "MsgWindow.h"
#include "ProgressValue.h"

namespace engine {

class CImgConvertTask {
public:
    explicit CImgConvertTask(IImgConverterFactory& factory = ModuleConverterFactory());
    // With its settings from the start: default settings look up the Desktop folder, which a
    // batch of thousands of tasks must not do once per task.
    CImgConvertTask(IImgConverterFactory& factory, const CImgParam& settings);
    virtual ~CImgConvertTask() = default;

    // Converts result->sourcePath to result->outputPath and fills the result; false only for a null result.
    // An empty outputPath is chosen by ReserveOutput just before writing, so that no empty
    // reserved file waits through the read (a program killed meanwhile would leave it behind).
    virtual bool Run(CImgTaskResult* result);
    // Safe from any thread while Run is active; does not wait.
    virtual bool Cancel();

    shell::WindowHandle notifyWnd = 0;
    CImgParam param;
    ProgressValue progress;
    std::atomic<bool> started{false};
    CancelFlag cancelFlag = MakeCancelFlag();

protected:
    // Picks and reserves the output for `source`; empty when there is none.
    virtual QString ReserveOutput(const QString& source);

private:
    enum class Step { Ok, Failed, Refused, Cancelled };  // Refused: failed before any image work
    Step Pipeline(IImgConvert& converter, CImgTaskResult& result, const std::string& format);
    // Acquires a converter, watches its stages and runs the pipeline; a failure's text goes to
    // `errorText`.
    Step Convert(CImgTaskResult& result, const std::string& format);
    bool IsCancelled() const { return cancelFlag->load(); }

    IImgConverterFactory& factory_;
};

}  // namespace engine
