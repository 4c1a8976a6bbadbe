/*
 * Builds and owns the program's window and engine graph and wires the engine bridge's signals to
 * the pages, the usage report, the desktop feedback and the batch journal. Build must run before
 * anything reads its members; RunMainWindow calls it, then shows the window, queues the
 * command-line files and the resume offer and enters the event loop. Journal work runs on a
 * one-thread pool, so writes and the resume check run one after another off the interface thread.
 * The destructor stops the producers first and releases each object before what it refers to.
 */
#include "CUiRoot.h"

#include "BatchJournal.h"
#include "CBLLMain.h"
#include "CDesktopFeedback.h"
#include "DebugOutput.h"
#include "CEngineBridge.h"
#include "CImgConvertMsg.h"
#include "CImgHomeMsg.h"
#include "CImgPartMgr.h"
#include "SCtrlPart.h"
#include "SMsgMain.h"
#include "UsageReport.h"
#include "SDlgCmnSet.h"
#include "SMgrTooltip.h"
#include "STooltip.h"
#include "StartUp.h"
#include "Text.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

namespace ui {

CUiRoot::CUiRoot(engine::IImgConverterFactory& factory, UiSeams seams)
    : factory_(factory)
    , seams_(seams)
{
    // One thread keeps the journal's Begin, Record and End steps in the order they were queued.
    journalThread_.setMaxThreadCount(1);
}

CUiRoot::~CUiRoot()
{
    // Timer first so no tick reaches a released feedback_; waiting for the pool before the rest
    // lets tasks that capture this finish while its members exist; then pages before the window
    // whose tabs they use, engine before the bridge it was given, the tooltip manager before its
    // tooltip.
    feedbackTimer_.stop();
    feedback_.reset();
    journalThread_.waitForDone();
    pages_.reset();
    window_.reset();
    engine_.reset();
    bridge_.reset();
    tooltips_.reset();
    tooltip_.reset();
}

void CUiRoot::Build()
{
    // Each object is built after what its constructor takes, and the bridge learns its engine only
    // once the engine exists, as each refers to the other.
    tooltip_ = std::make_unique<STooltip>();
    tooltips_ = std::make_unique<SMgrTooltip>(*tooltip_);
    bridge_ = std::make_unique<CEngineBridge>();
    engine_ = std::make_unique<engine::CBLLMain>(*bridge_, factory_);
    bridge_->SetEngine(engine_.get());
    engine_->SetMainWindow(bridge_->Handle());

    window_ = std::make_unique<SMsgMain>(*bridge_, *seams_.connectivity);
    bridge_->SetDialogOwner(window_.get());
    window_->InitDialog();
    // A fresh settings dialog is built and run modally each time the window asks.
    window_->SetSettingsDialog([this] { return SDlgCmnSet(engine_->Param(), window_.get()).RunModal(window_.get()); });

    pages_ = std::make_unique<CImgPartMgr>(window_->Tabs(), &engine_->Param());
    pages_->AddPage(int(Page::Home),
                    std::make_unique<CImgHomeMsg>(window_->Find<widgets::SCtrlPart>("part_home"), *bridge_));
    pages_->AddPage(
        int(Page::Convert),
        std::make_unique<CImgConvertMsg>(window_->Find<widgets::SCtrlPart>("part_image_convert"), *bridge_));
    window_->SetPartManager(pages_.get());
    // Ticks go only to the page currently shown.
    QObject::connect(window_.get(), &SMsgMain::progressTick, window_.get(), [this] {
        if (IImgPart* page = pages_->Current())
            page->OnProgressTick();
    });

    QObject::connect(bridge_.get(), &CEngineBridge::pageRequested, window_.get(),
                     [this](int page) { SwitchPageWithRows(page); });
    QObject::connect(bridge_.get(), &CEngineBridge::pageRefreshRequested, window_.get(),
                     [this] { RefreshCurrentPage(); });
    // A converted file is a usage event (written only when reporting is switched on).
    QObject::connect(
        bridge_.get(), &CEngineBridge::fileConverted, window_.get(),
        [this](const engine::CImgTaskResult& result) { online::ReportConversion(result, engine_->Param()); });
    QObject::connect(bridge_.get(), &CEngineBridge::convertingChanged, window_.get(), [this](bool converting) {
        if (IImgPart* page = pages_->Current())
            page->SetRunning(converting);
    });

    // The desktop's signs of a batch: launcher progress while it runs, a notification at its end.
    feedback_ = std::make_unique<CDesktopFeedback>(window_.get());
    // Every 500 ms the engine's batch progress, in hundredths, is polled; Progress sends only when
    // the whole percent moves.
    feedbackTimer_.setInterval(500);
    QObject::connect(&feedbackTimer_, &QTimer::timeout, window_.get(),
                     [this] { feedback_->Progress(engine_->BatchProgress()); });
    QObject::connect(bridge_.get(), &CEngineBridge::fileConverted, window_.get(),
                     [this](const engine::CImgTaskResult& result) {
                         feedback_->FileConverted(result.sourcePath, result.outputPath);
                     });
    QObject::connect(bridge_.get(), &CEngineBridge::convertingChanged, window_.get(), [this](bool converting) {
        if (converting) {
            if (!feedbackTimer_.isActive()) {  // a row started during a batch joins it
                feedback_->BatchStarted();
                feedbackTimer_.start();
            }
        } else {
            feedbackTimer_.stop();
            // The counts are read from the engine's statistics at the moment converting ends.
            feedback_->BatchEnded(engine_->Stats().successCount, engine_->Stats().failureCount);
        }
    });
    KeepBatchJournal();

    tooltips_->Attach(window_.get());
    pages_->SwitchPage(int(Page::Home));
    RefreshCurrentPage();
}

void CUiRoot::KeepBatchJournal()
{
    const QString path = engine::BatchJournal::DefaultPath();
    // Without a journal path no journal is kept, and OfferToResume then does nothing.
    if (path.isEmpty())
        return;
    batchJournal_ = std::make_shared<engine::BatchJournal>(path);
    // Each step is queued on the journal thread with its own copy of the shared journal, so the
    // journal outlives any pending step; the error text is dropped.
    const auto write = [this](std::function<void(engine::BatchJournal&, QString&)> step) {
        journalThread_.start([journal = batchJournal_, step = std::move(step)] {
            QString error;
            step(*journal, error);  // a journal that cannot be written only costs the offer
        });
    };
    QObject::connect(bridge_.get(), &CEngineBridge::convertingChanged, window_.get(), [this, write](bool converting) {
        if (!converting) {
            write([](engine::BatchJournal& journal, QString&) { journal.End(); });
            return;
        }
        // Begin records the paths of every row in the engine's list when converting starts.
        QStringList sources;
        for (const engine::ImagePtr& row : engine_->Files().Rows())
            sources.append(row->path);
        write([sources](engine::BatchJournal& journal, QString& error) { journal.Begin(sources, error); });
    });
    QObject::connect(
        bridge_.get(), &CEngineBridge::fileConverted, window_.get(), [write](const engine::CImgTaskResult& result) {
            write([result](engine::BatchJournal& journal, QString& error) { journal.Record(result, error); });
        });
}

void CUiRoot::OfferToResume()
{
    if (!batchJournal_)
        return;
    QPointer<SMsgMain> window = window_.get();
    // Reading the journal runs on the journal thread; the offer itself is queued to the window's
    // thread, and only when unfinished files remain and the window still exists.
    journalThread_.start([this, window, path = engine::BatchJournal::DefaultPath()] {
        const QStringList unfinished = engine::BatchJournal::Unfinished(path);
        if (unfinished.isEmpty() || !window)
            return;
        QMetaObject::invokeMethod(
            window.data(),
            [this, unfinished] {
                if (engine_->IsBusy())
                    return;  // a new batch has begun meanwhile
                const int answer = bridge_->ShowTip(
                    shell::Text::tr("提示"),
                    shell::Text::tr("上次的转换没有完成，还有 %1 个文件没有转换。\n是否重新添加这些文件，继续转换？")
                        .arg(unfinished.size()),
                    shell::Text::tr("继续"), shell::Text::tr("取消"));
                // Accepting re-adds the unfinished files; any other answer ends the journal on its
                // thread, ordered after the other writes.
                if (answer == engine::kDialogOk)
                    engine_->DropPaths(unfinished);
                else
                    journalThread_.start([journal = batchJournal_] { journal->End(); });
            },
            Qt::QueuedConnection);
    });
}

void CUiRoot::SwitchPageWithRows(int page)
{
    pages_->SwitchPage(page);
    // The newly shown page gets the engine's current file list.
    if (IImgPart* current = pages_->Current())
        current->SetRows(engine_->Files());
    shell::DebugOutput(QStringLiteral("page %1 shows %2 files\n").arg(page).arg(engine_->Files().GetCount()));
}

void CUiRoot::RefreshCurrentPage()
{
    if (IImgPart* page = pages_->Current())
        page->Refresh();
}

void CUiRoot::OpenCommandLineFiles(const QStringList& openPaths, const QStringList& missingPaths)
{
    // The tip for missing files comes first and is modal, so the remaining files are added only
    // after it is dismissed.
    if (!missingPaths.isEmpty())
        bridge_->ShowTip(shell::Text::tr("提示"), MissingFilesText(missingPaths), shell::Text::tr("确定"), QString());
    if (!openPaths.isEmpty())
        engine_->DropPaths(openPaths);
}

int CUiRoot::RunMainWindow(const QStringList& openPaths, const QStringList& missingPaths)
{
    Build();
    // Centers on the available area: for 0,0,1920×1040 the center is (959,519), and an 800×600
    // window's rect center is (399,299), so it moves to (560,220).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window_->move(screen->availableGeometry().center() - window_->rect().center());
    window_->showNormal();
    // Queued: the loop ends once the close has been handled.
    QObject::connect(
        bridge_.get(), &CEngineBridge::destroyRequested, qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    // One queued step: the tip is modal, and the import must not start inside its loop.
    if (!openPaths.isEmpty() || !missingPaths.isEmpty())
        QMetaObject::invokeMethod(
            window_.get(), [this, openPaths, missingPaths] { OpenCommandLineFiles(openPaths, missingPaths); },
            Qt::QueuedConnection);
    OfferToResume();  // after a crash or a power cut in the middle of a batch
    // The code passed to QCoreApplication::exit, 0 on a destroy request, becomes the return value.
    return QCoreApplication::exec();
}

}  // namespace ui
