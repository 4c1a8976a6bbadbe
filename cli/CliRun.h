#pragma once
// One conversion run of norvale-cli: the same engine as the window program (import checks,
// analysis, naming, pool, messages), with answers and reports on the terminal instead of dialogs.
#include "CBLLMain.h"
#include "CliOptions.h"
#include "RunJournal.h"
#include "MsgWindow.h"

#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace cli {

// "1.50 MB": bytes in decimal units, as file managers show them.
QString ByteText(qint64 bytes);

class CliRun : public engine::IEngineUi, public shell::CMsgWindow {
public:
    // `param`: the settings of the run (see ConversionParam).
    CliRun(const CliOptions& options, const engine::CImgParam& param);
    ~CliRun() override;

    // Runs the whole batch on the current thread's event loop; returns the exit status.
    int Exec();
    // Asks the running batch to stop (Ctrl-C): running files stop at their next check.
    void Interrupt();

    // IEngineUi
    int ShowTip(const QString& title, const QString& text, const QString& confirm, const QString& cancel) override;
    void OpenFolder(const QString&) override { }
    void RefreshPage() override { }
    void RunAnalysisDialog(engine::IAnalyInterface& analysis) override;
    int ShowErrorFileDialog(engine::CAdtrError& errors) override;
    int RunSuccessDialog() override { return engine::kDialogCancel; }
    // Files and folders come from the command line: nothing is picked, no page is shown.
    QStringList PickFiles(const QString&, const engine::FileFilters&) override { return {}; }
    QStringList PickFolders(const QString&) override { return {}; }
    void ShowPage(int) override { }
    void SetConverting(bool) override { }
    // Usage statistics, as in the window program (only while the report switch is on).
    void ReportConverted(const engine::CImgTaskResult& result) override;
    void DestroyMainWindow() override { }

    // CMsgWindow
    intptr_t HandleMessage(unsigned message, uintptr_t wParam, intptr_t lParam) override;

private:
    // The paths to import, from the command line and the list; false after a usage problem.
    bool GatherInputs(QStringList& paths, QString& treeRoot);
    // Whether a file found by the import is converted by this run: in its shard, not yet done.
    bool Admit(const QString& path, const QString& root);
    // A file this run converts again after a kill: the empty name its first run reserved, and
    // the writer's hidden temporary files beside it, are taken back.
    void ReclaimStaleOutput(const QString& path, const QString& root);
    void Record(const engine::JournalRecord& record);
    void Start();
    void Finish();
    // Names each folder given that held no image.
    void ReportFoldersWithoutImages();
    // Names each given folder whose outputs go to a folder of another name.
    void ReportRenamedFolders();
    // "12.5% smaller": the outputs' total against the sources'.
    QString SavingText() const;
    // False (and said why) when the chosen output folder cannot be made or written.
    bool OutputFolderUsable();
    void OnResult(const engine::CImgTaskResult& result);
    void ReportFile(const QString& source, const QString& output, bool ok, const QString& error, qint64 inputBytes = 0,
                    qint64 outputBytes = 0);
    void DrawProgress(bool final);
    void Err(const QString& text);
    void Out(const QString& text);

    FILE* out_ = stdout;  // our own results; see the constructor
    CliOptions options_;
    std::unique_ptr<engine::CBLLMain> engine_;
    QTimer progressTimer_;
    QElapsedTimer clock_;
    bool terminal_ = false;
    bool started_ = false;
    bool interrupted_ = false;
    bool done_ = false;
    int converted_ = 0;
    int failed_ = 0;
    int skipped_ = 0;
    int kept_ = 0;  // outputs that existed and were kept (--existing skip)
    qint64 inputBytes_ = 0;
    qint64 outputBytes_ = 0;
    int alreadyDone_ = 0;  // recorded as done in the journal, output unchanged
    int outOfShard_ = 0;   // in another shard
    int64_t bytes_ = 0;    // written by the files converted
    bool journalFailed_ = false;
    std::unique_ptr<engine::Journal> journal_;
    QHash<QString, QByteArray> shardKeys_;  // absolute path given -> its path as given (the shard key)
};

}  // namespace cli
