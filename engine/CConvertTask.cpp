#include "CConvertTask.h"

#include "DateTaken.h"
#include "NamePattern.h"
#include "OutputPaths.h"

#include <QFileInfo>

namespace engine {

void CConvertTask::Deliver(ResultSlot result)
{
    // Blocks until the window has handled the result; one it did not take is freed here.
    MarkAnswered();
    SendResult(notifyWnd, std::move(result));
}

bool CConvertTask::Run()
{
    started = true;  // from here on a cancel is answered by this run, never by Cancel itself
    auto result = std::make_unique<CImgTaskResult>();
    result->sourcePath = sourcePath;
    result->code = kConversionFailed;
    QString error;
    // A pattern with the output's pixel size is known only once the image is upright.
    const bool early = param.existing == ExistingOutput::Skip && !param.namePattern.contains(QLatin1String("{w}")) &&
        !param.namePattern.contains(QLatin1String("{h}"));
    const QString planned =
        early ? PlannedPath(sourcePath, param, importRoot, rootName, number, listedSize, error) : QString();
    if (!planned.isEmpty() && (QFileInfo::exists(planned) || QFileInfo(planned).isSymLink())) {
        result->code = kSkipped;  // the output is there already: not even read
        result->outputPath = planned;
    } else if (!sourcePath.isEmpty()) {
        CImgConvertTask::Run(result.get());
    }
    outputPath = result->outputPath;
    Deliver(std::move(result));
    return true;
}

QString CConvertTask::PlannedPath(const QString& source, const CImgParam& param, const QString& root,
                                  const QString& rootName, int number, PixelSize size, QString& error)
{
    error.clear();
    QString title;
    if (!param.namePattern.isEmpty()) {
        NameFields fields;
        fields.name = TitleOf(source);
        fields.number = number;
        if (PatternUsesDate(param.namePattern))
            fields.date = DateTaken(source);
        fields.width = int(size.width);
        fields.height = int(size.height);
        fields.format = OutputExtension(param.format);
        title = ExpandNamePattern(param.namePattern, fields, error);
        if (error.isEmpty())
            error = UnsafeNameReason(title, fields.format);
        if (!error.isEmpty())
            return {};
    }
    return PlannedOutputPath(source, param, root, rootName, title);
}

OutputClaim CConvertTask::ReserveOutput(const QString& source, PixelSize size)
{
    QString error;
    const QString path = PlannedPath(source, param, importRoot, rootName, number, size, error);
    if (path.isEmpty())
        return {QString(), false, error};
    const OutputClaim claim = ClaimOutputPath(path, param.existing, source);
    if (onReserved && !claim.path.isEmpty())
        onReserved(source, claim.path);
    return claim;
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
