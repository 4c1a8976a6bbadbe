/*
 * Runs the converter window's logic: importing files into the list, converting them and reacting
 * to the results, with settings loaded from and saved to an ini file. walker_'s callback posts
 * UM_IMPORT_QUEUED. Its handler collects the walked files, runs an analysis dialog over the new
 * ones and adds them to files_, recording rejects in errors_. Starting a run checks the name
 * pattern and the output folder, sets run flags and queues tasks in convertPool_. Results arrive
 * as UM_FILE_CONVERTED and update the rows, stats_ and errors_. UM_BATCH_FINISHED ends the run,
 * shows a dialog or completes a deferred close.
 */
#include "CBLLMain.h"
#include "Text.h"

#include "AppFolders.h"
#include "CConvertTask.h"
#include "CIBLLAnalyBridge.h"
#include "NamePattern.h"
#include "OutputDirCheck.h"
#include "OutputPaths.h"
#include "ResizeTarget.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>

namespace engine {

QString CBLLMain::DefaultConfigPath()
{
    return shell::AppFolders::ImageConfigPath();
}

CBLLMain::CBLLMain(IEngineUi& ui, IImgConverterFactory& factory, IDiskInfo& disks, const QString& configPath)
    : ui_(ui)
    , factory_(factory)
    , disks_(disks)
    , moduleImageFolder_(shell::AppFolders::ModuleImageFolder())
    // A probe mostly waits for the imaging module's helper: a few at once list a large folder in
    // a fraction of the time; more only crowd the processors.
    , analysisThreads_(std::clamp(QThread::idealThreadCount(), 2, 4))
    , walker_([this] { PostToMain(UM_IMPORT_QUEUED); })
{
    // Both pools start with one thread; StartStopBatch and StartOne raise them to the configured
    // thread count.
    analysisPool_.SetMaxThreads(1);
    convertPool_.SetMaxThreads(1);
    shell::AppFolders::EnsureFolder(moduleImageFolder_);
    config_.Bind(configPath);
    // Settings are read once here. param_ is the working copy that SaveSettings writes back.
    config_.LoadFromIni();
    param_ = config_.GetParam();
}

CBLLMain::~CBLLMain()
{
    // Results still on their way have nobody to go to, and a worker blocked sending one must
    // not keep the pools' teardown waiting for this thread.
    analysisPool_.SetNotifyWindow(0);
    convertPool_.SetNotifyWindow(0);
    shell::RefuseSends(mainWnd_);
}

intptr_t CBLLMain::HandleMessage(unsigned message, uintptr_t wParam, intptr_t, bool& handled)
{
    // handled is cleared only for messages this class does not know, so the caller can pass those
    // on.
    handled = true;
    switch (message) {
    case UM_FILE_CONVERTED: {
        // The slot named by wParam is converted only when TakeResult yields a result, and the
        // message returns 1 either way.
        if (const ResultSlot result = TakeResult(wParam))
            OnFileConverted(*result);
        return 1;
    }
    case UM_BATCH_FINISHED:
        OnBatchFinished();
        return 0;
    case UM_IMPORT_QUEUED:
        OnImportQueued();
        return 0;
    default:
        handled = false;
        return 0;
    }
}

void CBLLMain::PostToMain(unsigned message)
{
    shell::PostMessage(mainWnd_, message, 0, 0);
}

// ---- import -------------------------------------------------------------------------------

FileFilters CBLLMain::ImportFilters()
{
    QString all;
    // The "All Support" entry joins every offered extension as "*.ext;" and is then lowercased;
    // for instance, JPG and PNG would give "*.jpg;*.png;". The other entries are fixed.
    for (const auto& [extension, row] : BuildOfferedImportMap())
        all += QStringLiteral("*.") + extension + u';';
    return {{QStringLiteral("All Support"), all.toLower()},
            {QStringLiteral("JPG"), QStringLiteral("*.jpg;*.jpeg")},
            {QStringLiteral("PNG"), QStringLiteral("*.png;*.png8;*.png24;*.png32;*.png48;*.png64")},
            {QStringLiteral("GIF"), QStringLiteral("*.gif")},
            {QStringLiteral("BMP"), QStringLiteral("*.bmp")}};
}

QString CBLLMain::PickerStartFolder(const QString& lastUsed)
{
    // The last folder used wins only while it still exists. After it come the Pictures folder,
    // then the home folder.
    if (!lastUsed.isEmpty() && QFileInfo(lastUsed).isDir())
        return lastUsed;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return pictures;
    return QDir::homePath();
}

bool CBLLMain::AddFiles()
{
    if (IsBusyWithTip())
        return false;
    const QStringList chosen = ui_.PickFiles(PickerStartFolder(param_.inputDir), ImportFilters());
    if (chosen.isEmpty())
        return false;
    // The folder of the first chosen path is remembered for the next picker.
    param_.inputDir = FolderOf(chosen.front());
    StartImport(chosen);
    return true;
}

bool CBLLMain::AddFolder()
{
    if (IsBusyWithTip())
        return false;
    const QStringList chosen = ui_.PickFolders(PickerStartFolder(param_.inputDir));
    if (chosen.isEmpty())
        return false;
    param_.inputDir = FolderOf(chosen.front());
    // Chosen folders ask to be told when they yield nothing to import.
    StartImport(chosen, {}, true);
    return true;
}

void CBLLMain::StartImport(const QStringList& paths, const QString& treeRoot, bool tellIfEmpty)
{
    walker_.Start({paths, treeRoot, tellIfEmpty, param_, importFilter_});
}

void CBLLMain::TakeWalked()
{
    // Each walked source gives a verdict for each file. Bad names and unsupported formats go to
    // errors_, and importable files not yet listed wait in pending_.
    for (const ImportFound& found : walker_.Take()) {
        for (const FoundFile& file : found.files) {
            switch (file.verdict) {
            case FoundFile::UnreadableName:
                errors_.Add(kErrAnalysisFailed, file.path,
                            QStringLiteral("the file name is not valid UTF-8; rename it to convert it"));
                break;
            case FoundFile::UnsupportedFormat:
                // An unsupported file that is already in the list is reported as already listed,
                // not as unsupported.
                AddImportError(IsListed(file.path) ? kErrAlreadyListed : kErrUnsupportedFormat, file.path);
                break;
            case FoundFile::Importable:
                if (IsListed(file.path)) {
                    AddImportError(kErrAlreadyListed, file.path);
                    break;
                }
                pending_.append(file.path);
                // A file without a root drops any root stored for the same path by an earlier
                // walk, so no stale root is reapplied.
                if (file.root.isEmpty())
                    pendingRoots_.remove(file.path);
                else
                    pendingRoots_.insert(file.path, file.root);
                break;
            }
        }
        // The empty-folder tip appears only for sources that asked for it and yielded no files at
        // all. A folder whose files were all rejected gets no tip.
        if (found.tellIfEmpty && found.files.empty())
            ui_.ShowTip(shell::Text::tr("提示"), shell::Text::tr("无法导入空文件夹，请检查文件夹内容"),
                        shell::Text::tr("确定"), QString());
    }
}

bool CBLLMain::DropPaths(const QStringList& paths, const QString& treeRoot)
{
    if (IsBusyWithTip())
        return false;
    StartImport(paths, treeRoot);
    return true;
}

void CBLLMain::OnImportQueued()
{
    TakeWalked();
    if (!pending_.isEmpty()) {
        // The bridge analyses every pending path with analysisThreads_ workers while the dialog
        // runs.
        CIBLLAnalyBridge bridge(pending_, factory_, analysisThreads_);
        ui_.RunAnalysisDialog(bridge);
        bridge.Cancel();  // a dialog that never started the run, or was closed, leaves no thread behind
        bridge.Wait();
        // The bridge was given only paths, so each analysed item gets its root back by path
        // lookup.
        for (const ImagePtr& item : bridge.Items())
            item->root = pendingRoots_.value(item->path);
        files_.SetRows(bridge.Items());  // one insertion, however many files
        for (const AnalysisFailure& failure : bridge.Failures())
            errors_.Add(kErrAnalysisFailed, failure.path, failure.reason);
        // Emptied here so that the next UM_IMPORT_QUEUED starts from newly walked files only.
        pending_.clear();
        pendingRoots_.clear();
    }
    // Import mode makes the error dialog use the import heading.
    errors_.SetMode(CAdtrError::kImportMode);
    if (errors_.Count() > 0)
        ui_.ShowErrorFileDialog(errors_);
    RefreshPage();
}

void CBLLMain::RemoveFile(const QString& path)
{
    if (IsBusyWithTip())
        return;
    if (ui_.ShowTip(shell::Text::tr("提示"), shell::Text::tr("是否从列表中移除该文件？"), shell::Text::tr("确定"),
                    shell::Text::tr("取消")) != kDialogOk)
        return;
    // Any task queued or running for the row is cancelled before the row is removed.
    convertPool_.CancelTask(path);
    files_.RemoveRow(path);
    RefreshPage();
}

void CBLLMain::ClearAll()
{
    if (IsBusyWithTip())
        return;
    if (files_.GetCount() > 0) {
        if (ui_.ShowTip(shell::Text::tr("提示"), shell::Text::tr("是否从列表中移除所有文件？"), shell::Text::tr("确定"),
                        shell::Text::tr("取消")) != kDialogOk)
            return;
        analysisPool_.CancelAll(false);
        convertPool_.CancelAll(false);
        files_.Clear();
    }
    RefreshPage();
}

// ---- conversion ---------------------------------------------------------------------------

std::shared_ptr<CConvertTask> CBLLMain::MakeTask(const ImagePtr& item)
{
    // Progress goes back to zero for the fresh run. The task is handed the same progress object as
    // the row, so the row sees the task's progress.
    item->progress->exchange(0);
    auto task = std::make_shared<CConvertTask>(factory_, param_);
    task->notifyWnd = mainWnd_;
    task->sourcePath = item->path;
    task->importRoot = item->root;
    task->rootName = rootNames_.value(item->root);
    // number is the row's 1-based position in the list.
    task->number = files_.IndexOf(item->path) + 1;
    // Negative sizes become 0 before the unsigned cast, so a width of -1 gives 0 instead of a huge
    // value.
    task->listedSize = {uint32_t(std::max<int64_t>(item->width, 0)), uint32_t(std::max<int64_t>(item->height, 0))};
    task->progress = item->progress;
    task->onReserved = reservationObserver_;
    return task;
}

bool CBLLMain::QueueFile(const ImagePtr& item)
{
    {
        // The duplicate check holds the pool's task-list lock; AddTask runs after the lock is
        // released.
        std::lock_guard<std::mutex> lock(convertPool_.TaskListMutex());
        if (convertPool_.HasTaskLocked(item->path))
            return false;
    }
    convertPool_.AddTask(item->path, MakeTask(item));
    return true;
}

int CBLLMain::QueueAll(int limit)
{
    // Thousands of files start at once: the tasks join the pool together and the rows are told
    // of their new state as one change, so the window does not stall on a large list.
    std::vector<ImagePtr> queued;
    std::vector<std::pair<QString, std::shared_ptr<ITask>>> tasks;
    {
        std::lock_guard<std::mutex> lock(convertPool_.TaskListMutex());
        for (const ImagePtr& item : files_.Rows()) {
            // A limit of -1 means no limit; otherwise at most limit rows are taken.
            if (limit != -1 && int(queued.size()) >= limit)
                break;
            // Rows being cancelled, and paths that already have a task, are passed over, so no
            // file is queued twice.
            if (item->itemState == kItemCancelling || convertPool_.HasTaskLocked(item->path))
                continue;
            queued.push_back(item);
        }
    }
    // Tasks are built after the lock is released and reach the pool in one AddTasks call.
    tasks.reserve(queued.size());
    for (const ImagePtr& item : queued)
        tasks.emplace_back(item->path, MakeTask(item));
    convertPool_.AddTasks(tasks);
    files_.SetStates(queued, kItemConverting);
    for (const ImagePtr& item : queued)
        batch_.Queue(item->path, item->progress);
    return int(queued.size());
}

void CBLLMain::UpdateRootNames()
{
    QStringList roots;
    for (const ImagePtr& item : files_.Rows()) {
        if (!item->root.isEmpty())
            roots.append(item->root);
    }
    // Every non-empty root of every row is passed, repeats included, and rootNames_ is replaced as
    // a whole.
    rootNames_ = TopFolderNames(roots);
}

bool CBLLMain::CheckNamePattern()
{
    if (param_.namePattern.isEmpty())
        return true;
    // Only what the pattern makes of each name is checked here; the date stands for any date.
    const QDateTime anyDate = QDateTime::currentDateTime();
    const QString extension = OutputExtension(param_.format);
    const std::vector<ImagePtr>& rows = files_.Rows();
    // Each row is checked with its 1-based number and the size it would be resized to. When
    // ResizeTarget gives no size, the listed size is used.
    for (size_t i = 0; i < rows.size(); ++i) {
        const CIImage& item = *rows[i];
        const PixelSize listed{uint32_t(std::max<int64_t>(item.width, 0)), uint32_t(std::max<int64_t>(item.height, 0))};
        const PixelSize size = ResizeTarget(param_, listed).value_or(listed);
        const NameFields fields{TitleOf(item.path), int(i) + 1, anyDate, int(size.width), int(size.height), extension};
        QString error;
        const QString title = ExpandNamePattern(param_.namePattern, fields, error);
        // The expanded title is checked for safety only when the expansion itself reported no
        // error.
        if (error.isEmpty())
            error = UnsafeNameReason(title, extension);
        // The first row that fails ends the check, with a tip naming the pattern, the file and the
        // reason.
        if (!error.isEmpty()) {
            ui_.ShowTip(shell::Text::tr("提示"),
                        shell::Text::tr("命名规则“%1”不能用于文件“%2”：%3").arg(param_.namePattern, item.path, error),
                        shell::Text::tr("确定"), QString());
            return false;
        }
    }
    return true;
}

bool CBLLMain::CheckOutputFolder()
{
    // The UI page is refreshed whether or not the check passed.
    const bool ok = CheckOutputDir(param_.dir, true, param_.createSubFolder, ui_, disks_);
    ui_.RefreshPage();
    return ok;
}

void CBLLMain::ResetBatchList()
{
    batch_.Clear();
}

void CBLLMain::ShowOverlay()
{
    // overlayShown_ pairs the busy-overlay messages: one show and one hide, however many calls
    // come.
    if (!overlayShown_)
        PostToMain(UM_SHOW_BUSY);
    overlayShown_ = true;
}

void CBLLMain::HideOverlay()
{
    if (overlayShown_)
        PostToMain(UM_HIDE_BUSY);
    overlayShown_ = false;
}

void CBLLMain::StopEverything()
{
    ShowOverlay();
    // Rows are asked to stop before the pools cancel. The overlay stays until OnBatchFinished
    // hides it.
    files_.SetStopRequested(true);
    analysisPool_.CancelAll(false);
    convertPool_.CancelAll(false);
}

void CBLLMain::StartStopBatch()
{
    if (files_.GetCount() == 0)
        return;
    // While a full run is active, the same action stops it.
    if (Has(kFlagRunAll)) {
        StopEverything();
        return;
    }
    if (!CheckNamePattern() || !CheckOutputFolder())
        return;
    // A full run started on top of single-row runs keeps their batch list and output claims.
    if (!Has(kFlagSingleRun)) {
        ResetBatchList();
        ForgetOutputClaims();
    }
    UpdateRootNames();
    Add(kFlagRunAll);
    stats_.Reset();
    analysisPool_.SetMaxThreads(param_.threadCount);
    convertPool_.SetMaxThreads(param_.threadCount);
    // -1 queues every eligible row.
    const int queued = QueueAll(-1);
    if (convertPool_.IsBusy())
        ui_.SetConverting(true);
    else if (queued == 0)
        PostToMain(UM_BATCH_FINISHED);  // nothing to wait for: end the run the usual way
}

void CBLLMain::StartOne(const QString& path)
{
    if (!CheckNamePattern() || !CheckOutputFolder())
        return;
    if (!IsBusy())  // a row started during a batch joins it
        ResetBatchList();
    if (!IsBusy())
        ForgetOutputClaims();
    UpdateRootNames();
    analysisPool_.SetMaxThreads(param_.threadCount);
    convertPool_.SetMaxThreads(param_.threadCount);
    const ImagePtr item = files_.FindRow(path);
    // A missing row, a row being cancelled or a row already queued is left alone, and the flags
    // stay as they were.
    if (!item || item->itemState == kItemCancelling || !QueueFile(item))
        return;
    files_.SetState(item->path, kItemConverting);
    batch_.Queue(item->path, item->progress);
    Add(kFlagSingleRun);
    ui_.SetConverting(true);
}

void CBLLMain::StopOne(const QString& path)
{
    // The row is marked as cancelling before the cancel, so QueueAll and StartOne skip it until
    // its cancelled result sets it back to waiting.
    files_.SetState(path, kItemCancelling);
    convertPool_.CancelTask(path);
}

void CBLLMain::StartStopRow(const QString& path)
{
    const ImagePtr item = files_.FindRow(path);
    if (!item)
        return;
    // The row's state picks the action: a converting row is stopped, and any other row is started.
    if (item->itemState == kItemConverting)
        StopOne(path);
    else
        StartOne(path);
}

bool CBLLMain::RequestClose()
{
    // While work is running, closing is deferred. kFlagClosing is set and everything is stopped,
    // and OnBatchFinished later saves and posts WM_CLOSE_WINDOW. The false return tells the caller
    // to keep the window.
    if (convertPool_.IsBusy() || analysisPool_.IsBusy()) {
        Add(kFlagClosing);
        StopEverything();
        return false;
    }
    analysisPool_.CancelAll(false);
    convertPool_.CancelAll(false);
    files_.Clear();
    SaveSettings();
    ui_.DestroyMainWindow();
    return true;
}

void CBLLMain::OnFileConverted(const CImgTaskResult& result)
{
    // The batch list learns of every result. A cancelled file goes back to waiting and counts in
    // no statistic.
    batch_.Finish(result.sourcePath, result.cancelled != 0);
    if (result.cancelled) {
        files_.SetState(result.sourcePath, kItemWaiting);
        return;
    }
    // Every non-cancelled result is counted under its source extension and in processedCount,
    // whatever the outcome.
    ++stats_.byExtension[ExtensionOf(result.sourcePath)];
    ++stats_.processedCount;
    if (result.code == kConverted) {
        ++stats_.successCount;
        stats_.inputBytes += result.inputBytes;
        stats_.outputBytes += result.outputBytes;
        files_.SetState(result.sourcePath, kItemSucceeded);
        ui_.ReportConverted(result);
    } else if (result.code == kSkipped) {
        ++stats_.skippedCount;
        files_.SetState(result.sourcePath, kItemSkipped);
    } else {
        stats_.failedPaths.append(result.sourcePath);
        ++stats_.failureCount;
        files_.SetState(result.sourcePath, kItemFailed);
        files_.SetErrorText(result.sourcePath, result.errorText);
        errors_.Add(kErrConversion, result.sourcePath, result.errorText);
    }
    // In BesideSource mode param_.dir follows the last result's folder: /pics/a.jpg sets it to
    // /pics. A path without a slash is used whole.
    if (param_.outType == OutputMode::BesideSource) {
        const qsizetype slash = result.sourcePath.lastIndexOf(u'/');
        param_.dir = slash < 0 ? result.sourcePath : result.sourcePath.left(slash);
    }
}

void CBLLMain::OnBatchFinished()
{
    // A close requested during work ends here. Settings are saved, the overlay is hidden and the
    // window is asked to close, with no result dialogs.
    if (Has(kFlagClosing)) {
        Remove(kFlagClosing);
        SaveSettings();
        HideOverlay();
        PostToMain(WM_CLOSE_WINDOW);
        return;
    }
    // A finish arriving while either pool still has work is ignored, and a later one completes the
    // run.
    if (convertPool_.IsBusy() || analysisPool_.IsBusy())
        return;
    HideOverlay();
    // The rows' stop request is cleared only at the end of a full run.
    if (Has(kFlagRunAll))
        files_.SetStopRequested(false);
    Remove(kFlagRunAll | kFlagSingleRun);
    ui_.SetConverting(false);
    // Failures take precedence: the error dialog, in conversion mode with the success count,
    // replaces the success dialog. Accepting the success dialog opens the output folder.
    if (stats_.failureCount > 0) {
        errors_.SetMode(CAdtrError::kConversionMode);
        errors_.SetSuccessCount(stats_.successCount);
        ui_.ShowErrorFileDialog(errors_);
    } else if (stats_.successCount > 0) {
        if (ui_.RunSuccessDialog() == kDialogOk)
            OpenOutputFolder();
    }
    // stats_ is reset so the next run counts from zero.
    stats_.Reset();
    factory_.BatchFinished();
}

void CBLLMain::OpenOutputFolder()
{
    engine::OpenOutputFolder(param_, ui_, disks_);
}

// ---- pages and settings -------------------------------------------------------------------

bool CBLLMain::IsBusyWithTip()
{
    // Returns true after showing a tip when a conversion is busy, and callers then do nothing.
    if (!IsBusy())
        return false;
    ui_.ShowTip(shell::Text::tr("提示"), shell::Text::tr("正在执行转换操作中！\n请在转换完成后再执行此操作。"),
                shell::Text::tr("确定"), QString());
    return true;
}

void CBLLMain::RefreshPage()
{
    if (IsBusyWithTip())
        return;
    // RefreshPage returns early while busy, so the batch list is cleared only between runs.
    batch_.Clear();
    // Page 1 is shown when the list has rows, page 0 when it is empty.
    ui_.ShowPage(files_.GetCount() > 0 ? 1 : 0);
    // From here on the pools report their results to mainWnd_.
    analysisPool_.SetNotifyWindow(mainWnd_);
    convertPool_.SetNotifyWindow(mainWnd_);
    SaveSettingsOrTell();
    ui_.RefreshPage();
}

bool CBLLMain::SaveSettings()
{
    config_.SetParam(param_);
    return config_.SaveToIni();
}

void CBLLMain::SaveSettingsOrTell()
{
    // Settings kept in memory only (no file given) have nothing to fail.
    const bool saved = SaveSettings() || config_.Path().isEmpty();
    // The tip is shown once per run of failed saves. unsavedTold_ stays true until a save
    // succeeds, and after that a new failure is told again.
    if (!saved && !unsavedTold_)
        ui_.ShowTip(shell::Text::tr("提示"),
                    shell::Text::tr("设置无法保存到%1\n请检查该文件是否存在、可写，以及磁盘空间。").arg(config_.Path()),
                    shell::Text::tr("确定"), QString());
    unsavedTold_ = !saved;
}

}  // namespace engine
