#pragma once
// The business root: owns the file list, the error list, both worker pools, the batch counters
// and the current settings, and carries out the user's import and conversion commands. Lives on
// the UI thread; the main window forwards its engine messages to HandleMessage.
#include "CAdtrError.h"
#include "CBatchList.h"
#include "CBatchStats.h"
#include "CIAdapterData.h"
#include "CIConfigFile.h"
#include "CImgAnalyzeTask.h"
#include "CStateUtil.h"
#include "CTaskPool.h"
#include "DiskInfo.h"
#include "EngineMessages.h"
#include "IEngineUi.h"
#include "ImgConverterFactory.h"
#include "ImportWalk.h"

#include <QHash>
#include <QStringList>
#include <functional>

namespace engine {

class CConvertTask;

enum BatchFlag : int {
    kFlagClosing = 1,
    kFlagSingleRun = 2,
    kFlagRunAll = 4,
};

class CBLLMain : private CStateUtil, public IImportSink {
public:
    using CStateUtil::Has;  // the batch flags, read-only outside
    // `configPath` is the settings file; empty keeps the settings in memory only.
    CBLLMain(IEngineUi& ui, IImgConverterFactory& factory = ModuleConverterFactory(),
             IDiskInfo& disks = SystemDiskInfo(), const QString& configPath = DefaultConfigPath());
    static QString DefaultConfigPath();
    ~CBLLMain() override;

    void SetMainWindow(shell::WindowHandle window) { mainWnd_ = window; }
    shell::WindowHandle MainWindow() const { return mainWnd_; }
    // Messages 1227, 1228 and 1956; `handled` tells whether the message was one of them.
    intptr_t HandleMessage(unsigned message, uintptr_t wParam, intptr_t lParam, bool& handled);

    // Import. Each starts a walk of what was given on the walking thread and returns at once
    // (false when nothing was chosen or a batch runs); message 1228 follows when the walk is
    // done, and its handler checks, reports, analyses and lists what was found.
    bool AddFiles();
    bool AddFolder();
    // `treeRoot`, when given, is the root of the files named directly below it (for keepTree).
    bool DropPaths(const QStringList& paths, const QString& treeRoot = {});
    // How many files the analysis probes at once (by default a few, as the processors allow).
    void SetAnalysisThreads(int threads) { analysisThreads_ = threads; }
    // The filter of the imports started from now on (it runs on the walking thread).
    void SetImportFilter(ImportFilter filter) { importFilter_ = std::move(filter); }
    // Told on a worker thread when a conversion has taken its output name, before it writes.
    using ReservationObserver = std::function<void(const QString& source, const QString& output)>;
    void SetReservationObserver(ReservationObserver observer) { reservationObserver_ = std::move(observer); }
    void OnImportQueued();
    void RemoveFile(const QString& path);
    void ClearAll();
    static FileFilters ImportFilters();
    // Where the add dialogs open: the folder last used, else the Pictures folder, else home.
    static QString PickerStartFolder(const QString& lastUsed);

    // Conversion.
    bool QueueFile(const ImagePtr& item);
    int QueueAll(int limit);
    void StartStopBatch();
    void StartOne(const QString& path);
    void StopOne(const QString& path);
    void StartStopRow(const QString& path);
    bool RequestClose();
    void OnFileConverted(const CImgTaskResult& result);
    void OnBatchFinished();
    void OpenOutputFolder();

    // Starts the imaging module (once per process) with this program's folders.
    void StartImaging() { factory_.Start(moduleImageFolder_); }

    // Pages and settings.
    bool IsBusy() const { return (flags & (kFlagSingleRun | kFlagRunAll)) != 0; }
    bool IsBusyWithTip();
    void RefreshPage();
    bool SaveSettings();
    // Saves the settings; the first failure in a row tells the user where and why it matters.
    void SaveSettingsOrTell();

    // IImportSink
    bool IsListed(const QString& path) const override { return files_.IndexOf(path) >= 0; }
    void AddImportError(int code, const QString& text) override { errors_.Add(code, text); }

    CImgParam& Param() { return param_; }
    // Where this engine's converters come from (also for the output-size estimate's samples).
    IImgConverterFactory& Factory() { return factory_; }
    CIAdapterData& Files() { return files_; }
    CAdtrError& Errors() { return errors_; }
    const CBatchStats& Stats() const { return stats_; }
    // True while a worker of either pool is alive.
    bool IsWorking() const { return convertPool_.IsBusy() || analysisPool_.IsBusy(); }
    const QStringList& Pending() const { return pending_; }
    // The batch's counters (finished/queued rows) and its progress, 0..10000.
    int QueuedCount() const { return batch_.Queued(); }
    int FinishedCount() const { return batch_.Finished(); }
    int BatchProgress() const { return batch_.Progress(); }
    const QString& ModuleImageFolder() const { return moduleImageFolder_; }
    // Each imported folder and the name its folder gets in the output folder, in list order.
    const QHash<QString, QString>& RootNames() const { return rootNames_; }

private:
    void StartImport(const QStringList& paths, const QString& treeRoot = {}, bool tellIfEmpty = false);
    // Takes what the finished walks found: listed files and bad names are reported, the rest
    // waits for analysis.
    void TakeWalked();

    void PostToMain(unsigned message);
    bool CheckOutputFolder();
    // False (and told the user which file) when the name pattern gives a listed file no safe name.
    bool CheckNamePattern();
    // Names for the imported folders in the output folder, from the list (see TopFolderNames).
    void UpdateRootNames();
    void ResetBatchList();
    std::shared_ptr<CConvertTask> MakeTask(const ImagePtr& item);
    void StopEverything();
    // The busy overlay covers the window from a stop or close request until the batch has
    // finished: one show and one hide per stop, however many requests and batches came between.
    void ShowOverlay();
    void HideOverlay();

    IEngineUi& ui_;
    IImgConverterFactory& factory_;
    IDiskInfo& disks_;
    shell::WindowHandle mainWnd_ = 0;

    CTaskPool analysisPool_;
    CTaskPool convertPool_;
    QString moduleImageFolder_;
    CAdtrError errors_;
    CIAdapterData files_;
    QStringList pending_;
    QHash<QString, QString> pendingRoots_;  // pending path -> its root, for the files found in a folder
    QHash<QString, QString> rootNames_;     // root -> its folder's name in the output folder
    ImportFilter importFilter_;
    ReservationObserver reservationObserver_;

    int analysisThreads_;
    bool overlayShown_ = false;
    bool unsavedTold_ = false;
    CBatchList batch_;
    CBatchStats stats_;

    CIConfigFile config_;
    CImgParam param_;
    CImportWalker walker_;  // last: its thread ends first, while all it posts to still stands
};

}  // namespace engine
