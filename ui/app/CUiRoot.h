#pragma once
// The window program's root: the engine with its bridge, the main window and its pages, for the
// length of one run of the main window.
#include "ImgConverterFactory.h"
#include "NetworkState.h"

#include <QStringList>
#include <QTimer>
#include <QThreadPool>
#include <memory>

namespace engine {
class BatchJournal;
class CBLLMain;
}  // namespace engine

namespace ui {

class CDesktopFeedback;
class CEngineBridge;
class CImgPartMgr;
class SMsgMain;
class SMgrTooltip;
class STooltip;

// What the root hands its parts in place of asking the system themselves; tests hand in doubles.
// Each must outlive the root.
struct UiSeams {
    const IConnectivity* connectivity = &SystemConnectivity();
};

class CUiRoot {
public:
    // Tests may give the engine another converter factory.
    explicit CUiRoot(engine::IImgConverterFactory& factory = engine::ModuleConverterFactory(), UiSeams seams = {});
    ~CUiRoot();
    CUiRoot(const CUiRoot&) = delete;
    CUiRoot& operator=(const CUiRoot&) = delete;

    // Creates and shows the main window with page 0, names `missingPaths` (given to open but not
    // found) in one tip, lists `openPaths` (files and folders the desktop asked us to open) as a
    // drop would, runs the event loop until the window is closed for good, and returns the loop's
    // exit code.
    int RunMainWindow(const QStringList& openPaths = {}, const QStringList& missingPaths = {});
    // The tip and the import of RunMainWindow, once the window shows.
    void OpenCommandLineFiles(const QStringList& openPaths, const QStringList& missingPaths);

    // The parts, created by RunMainWindow (or Build, for tests that drive the window themselves).
    void Build();
    CEngineBridge& Bridge() const { return *bridge_; }
    engine::CBLLMain& Engine() const { return *engine_; }
    SMsgMain& Window() const { return *window_; }
    CDesktopFeedback& Feedback() const { return *feedback_; }
    CImgPartMgr& Pages() const { return *pages_; }
    // When the last batch did not end (a crash, a power cut), asks whether to list again the
    // files it did not convert. RunMainWindow asks once the window shows.
    void OfferToResume();

private:
    void SwitchPageWithRows(int page);
    void RefreshCurrentPage();
    // The batch journal, written off the UI thread.
    void KeepBatchJournal();

    engine::IImgConverterFactory& factory_;
    const UiSeams seams_;
    // Destroyed in reverse: the pages, the window, then the engine (its pools join their
    // workers, which the bridge answers), then the bridge, then the tooltip window.
    std::unique_ptr<STooltip> tooltip_;
    std::unique_ptr<SMgrTooltip> tooltips_;
    std::unique_ptr<CEngineBridge> bridge_;
    std::unique_ptr<engine::CBLLMain> engine_;
    std::unique_ptr<SMsgMain> window_;
    std::unique_ptr<CImgPartMgr> pages_;
    std::unique_ptr<CDesktopFeedback> feedback_;
    QTimer feedbackTimer_;  // the batch's progress for the launcher entry, while it runs
    // One thread, in order: the batch journal's writes and the start-up look at what it holds.
    QThreadPool journalThread_;
    std::shared_ptr<engine::BatchJournal> batchJournal_;
};

}  // namespace ui
