#include "CliRun.h"

#include "FileList.h"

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
#include <QDirIterator>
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
    QuillSetTimeLimit(uint32_t(options.timeLimitSeconds));  // for the probes too; each conversion sets it again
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
    if (!options_.journal.isEmpty()) {
        journal_ = std::make_unique<engine::Journal>();
        QString error;
        if (!journal_->Open(options_.journal, error)) {
            Err(QStringLiteral("norvale-cli: %1\n").arg(TerminalSafe(error)));
            return 1;
        }
    }
    QStringList absolute;
    QString treeRoot;
    if (!GatherInputs(absolute, treeRoot))
        return 2;
    engine_->SetImportFilter([this](const QString& path, const QString& root) { return Admit(path, root); });
    if (journal_) {
        // On the worker, before the output is written: a kill from here on leaves a name the
        // next run knows to be its own.
        engine_->SetReservationObserver([journal = journal_.get()](const QString& source, const QString& output) {
            QString error;
            journal->AppendReservation(source, output, error);  // a failing journal is said by Record
        });
    }
    engine_->DropPaths(absolute, treeRoot);  // import checks now; the analysis follows on message 1228
    while (!done_)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (interrupted_)
        return 130;
    // A shard may hold nothing, or a resumed run find everything done: neither is a failure.
    const bool nothingToDo = converted_ == 0 && alreadyDone_ == 0 && outOfShard_ == 0 && kept_ == 0;
    return failed_ > 0 || journalFailed_ || nothingToDo ? 1 : 0;
}

bool CliRun::GatherInputs(QStringList& paths, QString& treeRoot)
{
    const auto add = [&](const QString& absolute, const QByteArray& listed) {
        const QString clean = QDir::cleanPath(absolute);
        paths.append(clean);
        shardKeys_.insert(clean, ShardKey(listed));
    };
    for (const QString& path : options_.paths)
        add(QFileInfo(path).absoluteFilePath(), QFile::encodeName(path));
    if (options_.filesFrom.isEmpty())
        return true;
    // Relative names are relative to the list, so that one list serves every machine.
    const QString base =
        options_.filesFrom == QStringLiteral("-") ? QDir::currentPath() : QFileInfo(options_.filesFrom).absolutePath();
    treeRoot = QDir::cleanPath(base);
    // Only this shard's entries are kept: a list of millions of files is never held whole.
    const ListEntry take = [&](const QByteArray& entry) {
        const QByteArray key = ShardKey(entry);
        if (options_.shard.count > 1 && ShardOf(key, options_.shard.count) != options_.shard.index) {
            ++outOfShard_;
            return;
        }
        QString path;
        if (!PathFromBytes(entry, path)) {
            // The engine opens files by text names; these bytes have none.
            ++failed_;
            const QString reason = QStringLiteral("the file name is not valid UTF-8; rename it to convert it");
            const QString shown = entry.startsWith('/') ? path : treeRoot + u'/' + path;
            ReportFile(shown, QString(), false, reason);
            Record({shown, QString(), 0, QString(), false, reason});
            return;
        }
        add(entry.startsWith('/') ? path : base + u'/' + path, entry);
    };
    QString error;
    if (!ReadFileList(options_.filesFrom, options_.nulSeparated, take, error)) {
        Err(QStringLiteral("norvale-cli: %1\n").arg(TerminalSafe(error)));
        return false;
    }
    return true;
}

bool CliRun::Admit(const QString& path, const QString& root)
{
    QByteArray key;
    if (const auto given = shardKeys_.constFind(path); given != shardKeys_.cend())
        key = *given;
    else if (const auto folder = shardKeys_.constFind(root); folder != shardKeys_.cend())
        key = ShardKey(*folder + '/' + QFile::encodeName(path.mid(root.size() + 1)));
    else
        key = ShardKey(QFile::encodeName(path));
    if (options_.shard.count > 1 && ShardOf(key, options_.shard.count) != options_.shard.index) {
        ++outOfShard_;
        return false;
    }
    if (!journal_)
        return true;
    const auto record = journal_->Records().constFind(path);
    if (record != journal_->Records().cend() && engine::StillDone(*record)) {
        ++alreadyDone_;
        return false;
    }
    ReclaimStaleOutput(path, root);
    return true;
}

namespace {

// Removes the output a killed run had taken (whole or not, it was never recorded as done) and,
// when there was one, the writer's hidden temporary files beside it (".NAME.XXXXXX").
void RemoveUnfinished(const QString& output, bool onlyIfEmpty)
{
    const QFileInfo file(output);
    if (!file.isFile() || file.isSymLink() || (onlyIfEmpty && file.size() != 0))
        return;  // nothing was taken: no folder is searched
    QFile::remove(output);
    const QString prefix = u'.' + file.fileName() + u'.';
    QDirIterator hidden(file.absolutePath(), {QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    while (hidden.hasNext()) {
        const QString name = hidden.nextFileInfo().fileName();
        if (name.size() == prefix.size() + 6 && name.startsWith(prefix))
            QFile::remove(hidden.filePath());
    }
}

}  // namespace

void CliRun::ReclaimStaleOutput(const QString& path, const QString& root)
{
    // The name the journal says a killed run took for this file is ours to take back.
    const auto reserved = journal_->OpenReservations().constFind(path);
    if (reserved != journal_->OpenReservations().cend())
        RemoveUnfinished(*reserved, false);
    // A kill between taking the name and noting it leaves an empty file under it: a finished
    // output is never empty (the writer renames it into place whole).
    RemoveUnfinished(engine::IntendedOutputPath(path, engine_->Param(), root), true);
}

void CliRun::Record(const engine::JournalRecord& record)
{
    if (!journal_ || journalFailed_)
        return;
    QString error;
    if (!journal_->Append(record, error)) {
        journalFailed_ = true;  // said once; the conversions go on, the exit status tells
        Err(QStringLiteral("norvale-cli: %1\n").arg(TerminalSafe(error)));
    }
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
    if (!interrupted_ && engine_->Files().GetCount() == 0 && alreadyDone_ == 0 && outOfShard_ == 0)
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
                            {QStringLiteral("bytes"), qint64(bytes_)},
                            {QStringLiteral("already_done"), alreadyDone_},
                            {QStringLiteral("other_shards"), outOfShard_},
                            {QStringLiteral("interrupted"), interrupted_},
                            {QStringLiteral("seconds"), double(clock_.elapsed()) / 1000.0}};
        Out(QString::fromUtf8(QJsonDocument(summary).toJson(QJsonDocument::Compact)) + u'\n');
    }
    Err(QStringLiteral("%1 converted, %2 failed%3%4%5%6\n")
            .arg(converted_)
            .arg(failed_)
            .arg(skipped_ ? QStringLiteral(", %1 skipped").arg(skipped_) : QString())
            .arg(alreadyDone_ ? QStringLiteral(", %1 already done").arg(alreadyDone_) : QString())
            .arg(outOfShard_ ? QStringLiteral(", %1 in other shards").arg(outOfShard_) : QString())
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
    const QString error =
        ok ? QString() : (result.errorText.isEmpty() ? QStringLiteral("conversion failed") : result.errorText);
    engine::JournalRecord record{result.sourcePath, QString(), 0, QString(), ok, error};
    if (ok) {
        record.output = result.outputPath;
        record.size = QFileInfo(result.outputPath).size();
        bytes_ += record.size;
        if (journal_)
            record.sha256 = engine::FileSha256(result.outputPath);
    }
    Record(record);  // on the disk before anyone is told
    ReportFile(result.sourcePath, ok ? result.outputPath : QString(), ok, error, result.inputBytes, result.outputBytes);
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
    const int percent = engine_->BatchProgress() / 100;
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
            const QString reason = entry.detail.isEmpty() ? ImportReason(entry.code) : entry.detail;
            ReportFile(entry.text, QString(), false, reason);
            Record({entry.text, QString(), 0, QString(), false, reason});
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
