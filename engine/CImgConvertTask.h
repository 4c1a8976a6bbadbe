#pragma once
// Converts one source file into one output file with a private copy of the settings:
// read, turn upright, set format, resize, set quality, set density, write; the cancel flag is
// checked after every step, and a failed or cancelled conversion leaves no output behind.
#include "CImgParam.h"
#include "CImgTaskResult.h"
#include "ImgConverterFactory.h"
#include "MsgWindow.h"
#include "OutputPaths.h"
#include "ProgressValue.h"
#include "ResizeTarget.h"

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
    // Measures instead of writing: the result's outputBytes gets the size the output would have,
    // as the module estimates it (at most a target size), and no file is written or reserved.
    bool estimateOnly = false;

    // True for the formats a target size (param.maxBytes) applies to.
    static bool TakesTargetSize(const QString& format);
    // Trial encodes a target size may take before the real write: the chosen quality, then a
    // bisection of the 99 below it.
    static constexpr int kTargetSizeTrials = 8;

protected:
    // Picks and reserves the output for `source`, an image of `size` pixels as written.
    virtual OutputClaim ReserveOutput(const QString& source, PixelSize size);

private:
    // Refused: failed before any image work; Skipped: the output exists and is kept.
    enum class Step { Ok, Failed, Refused, Cancelled, Skipped };
    Step Pipeline(IImgConvert& converter, CImgTaskResult& result, const std::string& format);
    // Finds the highest quality up to param.quality whose output fits param.maxBytes and sets it.
    Step FitTargetSize(IImgConvert& converter, CImgTaskResult& result, const std::string& format);
    // Gives the output its source's modification time.
    static void CopyModificationTime(const QString& source, const QString& output);
    // Acquires a converter, watches its stages and runs the pipeline; a failure's text goes to
    // `errorText`.
    Step Convert(CImgTaskResult& result, const std::string& format);
    bool IsCancelled() const { return cancelFlag->load(); }

    IImgConverterFactory& factory_;
    bool removeOnFailure_ = true;  // the output is ours: a file a replace would keep is not
};

}  // namespace engine
