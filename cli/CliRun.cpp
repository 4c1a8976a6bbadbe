#include "CliRun.h"

#include "AppFolders.h"
#include "CCMNProgress.h"
#include "CConvertTask.h"
#include "CIBLLAnalyBridge.h"
#include "OutputDirCheck.h"
#include "OutputPaths.h"
#include "SysText.h"
#include "TerminalText.h"
#include "UsageReport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <future>
#include <unistd.h>

namespace cli {

namespace {

// What the import checks' codes mean, for the terminal.
QString ImportReason(int code)
{
    switch (code) {
    case engine::kErrUnsupportedFormat:
        return QStringLiteral("not a supported input format");
    case engine::kErrAlreadyListed:
        return QStringLiteral("named twice");
    default:
        return QStringLiteral("cannot be read as an image");
    }
}

// Memory each file being converted may use: as asked, else the machine's memory shared by the
// workers and the program itself, at most 4 GiB.
uint64_t DefaultBudget(const CliOptions& options)
{
    if (options.memoryBudgetMiB > 0)
        return uint64_t(options.memoryBudgetMiB) << 20;
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return std::min<uint64_t>(uint64_t(pages) * uint64_t(pageSize) / uint64_t(options.threads + 1), 4ull << 30);
}

}  // namespace

QString ByteText(qint64 bytes)
{
    if (bytes < 1000)
        return QStringLiteral("%1 B").arg(bytes);
    const char* const units[] = {"kB", "MB", "GB", "TB"};
    double value = double(bytes);
    int unit = -1;
    while (value >= 1000 && unit < 3) {
        value /= 1000;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(value, 0, 'f', value < 10 ? 2 : 1).arg(QLatin1String(units[unit]));
}

CliRun::CliRun(const CliOptions& options, const engine::CImgParam& param)
    : options_(options)
    , terminal_(isatty(STDERR_FILENO) == 1)
{
    // Some image libraries print diagnostics on standard output. Our results keep the real
    // standard output to themselves; anything else written there goes to standard error.
    const int results = dup(STDOUT_FILENO);
    if (results >= 0) {
        if (FILE* stream = fdopen(results, "w")) {
            std::fflush(stdout);
            dup2(STDERR_FILENO, STDOUT_FILENO);
            out_ = stream;
        } else {
            close(results);
        }
    }
    // Settings of the window program are neither read nor changed by a command-line run.
    engine_ = std::make_unique<engine::CBLLMain>(*this, engine::ModuleConverterFactory(), engine::SystemDiskInfo(),
                                                 QString());
    engine_->SetMainWindow(Handle());
    engine_->Param() = param;

    QuillSetMemoryBudget(DefaultBudget(options), options.memoryBudgetMiB > 0);  // before the first helper starts
    engine_->StartImaging();

    progressTimer_.setInterval(200);
    QObject::connect(&progressTimer_, &QTimer::timeout, [this] { DrawProgress(false); });
}

CliRun::~CliRun()
{
    if (out_ != stdout)
        std::fclose(out_);
}

void CliRun::Err(const QString& text)
{
    shell::WriteUtf8(stderr, text);
}

void CliRun::Out(const QString& text)
{
    shell::WriteUtf8(out_, text);
}

int CliRun::Exec()
{
    clock_.start();
    QStringList absolute;
    for (const QString& path : options_.paths)
        absolute.append(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    engine_->DropPaths(absolute);  // import checks now; the analysis follows on message 1228
    while (!done_)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (interrupted_)
        return 130;
    return failed_ > 0 || (converted_ == 0 && kept_ == 0) ? 1 : 0;
}

void CliRun::Interrupt()
{
    if (interrupted_)
        return;
    interrupted_ = true;
    if (started_ && engine_->Has(engine::kFlagRunAll))
        engine_->StartStopBatch();  // the stop button
}

intptr_t CliRun::HandleMessage(unsigned message, uintptr_t wParam, intptr_t lParam)
{
    if (message == engine::UM_FILE_CONVERTED) {
        if (const engine::CImgTaskResult* result = engine::PeekResult(wParam))
            OnResult(*result);
    }
    bool handled = false;
    const intptr_t result = engine_->HandleMessage(message, wParam, lParam, handled);
    if (message == engine::UM_IMPORT_QUEUED)
        Start();
    else if (message == engine::UM_BATCH_FINISHED && started_ && !engine_->IsBusy())
        Finish();
    return result;
}

void CliRun::Start()
{
    if (!interrupted_ && engine_->Files().GetCount() == 0)
        ReportFoldersWithoutImages();
    if (interrupted_ || engine_->Files().GetCount() == 0 || !OutputFolderUsable()) {
        Finish();
        return;
    }
    started_ = true;
    if (terminal_)
        progressTimer_.start();
    engine_->StartStopBatch();
    ReportRenamedFolders();
    if (!engine_->IsBusy())
        Finish();  // the output folder check refused to start
}

void CliRun::ReportRenamedFolders()
{
    // Two given folders of the same name go to distinct folders; say which went where.
    const QHash<QString, QString>& names = engine_->RootNames();
    for (auto it = names.begin(); it != names.end(); ++it) {
        const QString own = QFileInfo(it.key()).fileName();
        if (it.value() != own)
            Err(QStringLiteral("norvale-cli: '%1' goes to the folder '%2' (another given folder is named '%3')\n")
                    .arg(TerminalSafe(it.key()), TerminalSafe(it.value()), TerminalSafe(own)));
    }
}

void CliRun::ReportFoldersWithoutImages()
{
    for (const QString& path : options_.paths) {
        if (QFileInfo(path).isDir())
            Err(QStringLiteral("norvale-cli: no images in '%1'\n").arg(TerminalSafe(path)));
    }
}

bool CliRun::OutputFolderUsable()
{
    const engine::CImgParam& param = engine_->Param();
    if (param.outType != engine::OutputMode::Folder)
        return true;
    // Nobody could answer the window's question about another drive: name the folder and stop.
    const QString folder = engine::OutputFolderIn(param.dir, param.createSubFolder);
    if (engine::CreateFolderChain(folder) && engine::FolderIsWritable(folder))
        return true;
    Err(QStringLiteral("norvale-cli: cannot write into the output folder '%1'\n").arg(TerminalSafe(folder)));
    return false;
}

void CliRun::Finish()
{
    if (done_)
        return;
    progressTimer_.stop();
    DrawProgress(true);
    if (options_.json) {
        QJsonObject summary{{QStringLiteral("summary"), true},
                            {QStringLiteral("converted"), converted_},
                            {QStringLiteral("failed"), failed_},
                            {QStringLiteral("skipped"), skipped_},
                            {QStringLiteral("kept"), kept_},
                            {QStringLiteral("inputBytes"), inputBytes_},
                            {QStringLiteral("outputBytes"), outputBytes_},
                            {QStringLiteral("interrupted"), interrupted_},
                            {QStringLiteral("seconds"), double(clock_.elapsed()) / 1000.0}};
        Out(QString::fromUtf8(QJsonDocument(summary).toJson(QJsonDocument::Compact)) + u'\n');
    }
    Err(QStringLiteral("%1 converted, %2 failed%3%4\n")
            .arg(converted_)
            .arg(failed_)
            .arg(skipped_ ? QStringLiteral(", %1 skipped").arg(skipped_) : QString())
            .arg(kept_ ? QStringLiteral(", %1 existing outputs kept").arg(kept_) : QString()));
    if (converted_ > 0)
        Err(QStringLiteral("%1 in, %2 out (%3)\n").arg(ByteText(inputBytes_), ByteText(outputBytes_), SavingText()));
    done_ = true;
}

QString CliRun::SavingText() const
{
    if (inputBytes_ <= 0)
        return QStringLiteral("-");
    const double change = 100.0 * double(outputBytes_ - inputBytes_) / double(inputBytes_);
    return change <= 0 ? QStringLiteral("%1% smaller").arg(-change, 0, 'f', 1)
                       : QStringLiteral("%1% larger").arg(change, 0, 'f', 1);
}

void CliRun::OnResult(const engine::CImgTaskResult& result)
{
    if (result.cancelled)
        return;
    if (result.code == engine::kSkipped) {
        ++kept_;
        if (options_.json) {
            QJsonObject line{{QStringLiteral("source"), result.sourcePath},
                             {QStringLiteral("output"), result.outputPath},
                             {QStringLiteral("ok"), true},
                             {QStringLiteral("skipped"), true}};
            Out(QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact)) + u'\n');
        }
        if (terminal_)
            Err(QStringLiteral("\r\033[K"));
        Err(QStringLiteral("skipped: %1: '%2' exists\n")
                .arg(TerminalSafe(result.sourcePath), TerminalSafe(result.outputPath)));
        return;
    }
    inputBytes_ += result.inputBytes;
    outputBytes_ += result.outputBytes;
    const bool ok = result.code == engine::kConverted;
    (ok ? converted_ : failed_)++;
    ReportFile(result.sourcePath, ok ? result.outputPath : QString(), ok,
               ok ? QString() : (result.errorText.isEmpty() ? QStringLiteral("conversion failed") : result.errorText),
               result.inputBytes, result.outputBytes);
}

void CliRun::ReportFile(const QString& source, const QString& output, bool ok, const QString& error, qint64 inputBytes,
                        qint64 outputBytes)
{
    if (options_.json) {
        QJsonObject line{{QStringLiteral("source"), source},
                         {QStringLiteral("output"), output},
                         {QStringLiteral("ok"), ok},
                         {QStringLiteral("error"), error}};
        if (ok) {
            line.insert(QStringLiteral("inputBytes"), inputBytes);
            line.insert(QStringLiteral("outputBytes"), outputBytes);
        }
        Out(QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact)) + u'\n');
    }
    if (!ok) {
        if (terminal_)
            Err(QStringLiteral("\r\033[K"));
        Err(QStringLiteral("failed: %1: %2\n").arg(TerminalSafe(source), TerminalSafe(error)));
    } else if (!terminal_) {
        Err(QStringLiteral("converted: %1 -> %2\n").arg(TerminalSafe(source), TerminalSafe(output)));
    }
}

void CliRun::DrawProgress(bool final)
{
    if (!terminal_ || !started_)
        return;
    const int percent = engine::BatchProgress(engine_->BatchProgressList()) / 100;
    const int width = 30;
    const int filled = percent * width / 100;
    Err(QStringLiteral("\r\033[K[%1%2] %3/%4 %5%")
            .arg(QString(filled, u'#'), QString(width - filled, u'.'))
            .arg(engine_->FinishedCount())
            .arg(engine_->QueuedCount())
            .arg(percent));
    if (final)
        Err(QStringLiteral("\n"));
}

int CliRun::ShowTip(const QString& title, const QString& text, const QString&, const QString&)
{
    // Nobody to ask: print the question and decline.
    Err(QStringLiteral("norvale-cli: %1: %2\n").arg(TerminalSafe(title), TerminalSafe(text)));
    return engine::kDialogCancel;
}

void CliRun::RunAnalysisDialog(engine::IAnalyInterface& analysis)
{
    // No progress to show: run the analysis and wait for its end.
    std::promise<void> finished;
    analysis.Start([&finished] { finished.set_value(); });
    finished.get_future().wait();
}

int CliRun::ShowErrorFileDialog(engine::CAdtrError& errors)
{
    for (int i = 0; i < errors.Count(); ++i) {
        const engine::ErrorEntry& entry = errors.Entry(i);
        if (entry.heading || entry.code == engine::kErrConversion)
            continue;  // conversion failures were reported as they came
        if (entry.code == engine::kErrAnalysisFailed) {
            ++failed_;
            ReportFile(entry.text, QString(), false, entry.detail.isEmpty() ? ImportReason(entry.code) : entry.detail);
        } else {
            ++skipped_;
            Err(QStringLiteral("skipped: %1: %2\n").arg(TerminalSafe(entry.text), ImportReason(entry.code)));
        }
    }
    errors.Clear();
    return engine::kDialogOk;
}

void CliRun::ReportConverted(const engine::CImgTaskResult& result)
{
    online::ReportConversion(result, engine_->Param());
}

}  // namespace cli
