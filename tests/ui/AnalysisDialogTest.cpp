// The analysis progress dialog: its formulas, its display, and that it ends only once the
// analysis thread has stopped, also after its close button asked to cancel.
#include "CIBLLAnalyBridge.h"
#include "DialogTestSupport.h"
#include "EngineMessages.h"
#include "EventLoop.h"
#include "SDlgAnalyProgress.h"

#include <QLabel>
#include <QProgressBar>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace ui;

namespace {

// An analysis over named files whose thread holds at each file until the test lets it go.
class GatedAnalysis : public engine::IAnalyInterface {
public:
    explicit GatedAnalysis(QStringList paths)
        : paths_(std::move(paths))
    {
    }
    // Cancels first, then opens the gate for every file, so a thread held in opened_.wait wakes,
    // sees the flag and leaves its loop; joining before the gate opened would block for good.
    ~GatedAnalysis()
    {
        Cancel();
        Release(int(paths_.size()));
        if (worker_.joinable())
            worker_.join();
    }

    int GetCount() override { return int(paths_.size()); }
    // Reads position_ once, so the index returned and the path agree even while the thread moves
    // on; past the last file the path is empty. With four files and two let through, it returns 2
    // and img2.heic.
    int GetCurrent(QString& path) override
    {
        const int at = position_;
        path = at < paths_.size() ? paths_[at] : QString();
        return at;
    }
    // Always 0, so whatever the dialog shows depends only on the file index and the count.
    int GetSubProgress() override { return 0; }
    // starts lets a test check that the dialog started the run exactly once; onDone is captured by
    // value, so the thread keeps its own copy after Start returns.
    void Start(std::function<void()> onDone) override
    {
        ++starts;
        worker_ = std::thread([this, onDone] {
            // The cancel flag is atomic, so it is read here without the mutex; a cancel stops the
            // loop before the next file.
            for (int i = 0; i < paths_.size() && !cancelled; ++i) {
                std::unique_lock<std::mutex> lock(mutex_);
                // reached is written under mutex_ and then announced, so WaitReached wakes only
                // after the thread is really at file i.
                reached = i;
                reachedChanged_.notify_all();
                // Holds at file i until Release has allowed more than i files; the predicate
                // covers spurious wake-ups and a Release that came before this wait.
                opened_.wait(lock, [&] { return allowed_ > i; });
                lock.unlock();
                // Checked again after waking: a cancel during the hold ends the run before this
                // file is counted, so position_ stays at the held index.
                if (cancelled)
                    break;
                // position_ moves only after a file was let through, so GetCurrent reports the
                // file being held, not the next one.
                ++position_;
            }
            onDone();
            stopped.set_value();  // after the completion returned: it must not wait for the dialog
        });
    }
    // Only sets the flag; a thread held at the gate keeps waiting until Release opens it.
    void Cancel() override { cancelled = true; }

    // Lets the thread finish `count` files in all.
    void Release(int count)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // max keeps the gate from closing again: Release(2) after Release(4) still lets four files
        // through.
        allowed_ = std::max(allowed_, count);
        opened_.notify_all();
    }
    // Until the thread waits at file `index`.
    void WaitReached(int index)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Returns at once when the thread is already at or past index, because reached only grows.
        reachedChanged_.wait(lock, [&] { return reached >= index; });
    }

    std::atomic<int> starts{0};
    std::atomic<bool> cancelled{false};
    // Set once, when the thread ends; a test takes its future before the run to see the end
    // without the dialog.
    std::promise<void> stopped;
    // Guarded by mutex_; -1 until the thread reaches file 0.
    int reached = -1;

private:
    const QStringList paths_;
    // Atomic because the thread writes it while the UI thread reads it through GetCurrent.
    std::atomic<int> position_{0};
    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable opened_;
    std::condition_variable reachedChanged_;
    // How many files the thread may finish in all; guarded by mutex_ and only raised.
    int allowed_ = 0;
};

// Paths(4) gives img0.heic to img3.heic under one folder, so a file's index is readable in its
// name.
QStringList Paths(int count)
{
    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths.append(QStringLiteral("/photos/holiday/img%1.heic").arg(i));
    return paths;
}

TEST(AnalysisDialogTest, ProgressFormula)
{
    struct Case {
        int index, total, sub, progress;
    };
    // Results are whole percents that round down: 8 of 20 gives 40, 2 of 3 gives 66, and 499 of
    // 500 stays at 99; a total of 0 must give 0.
    for (const Case& c : {Case{0, 20, 0, 0}, Case{8, 20, 0, 40}, Case{19, 20, 100, 100}, Case{1, 3, 50, 49},
                          Case{2, 3, 0, 66}, Case{3, 3, 0, 100}, Case{0, 0, 0, 0}, Case{499, 500, 0, 99}})
        EXPECT_EQ(SDlgAnalyProgress::ProgressOf(c.index, c.total, c.sub), c.progress)
            << c.index << "/" << c.total << " at " << c.sub;
}

TEST(AnalysisDialogTest, FileNameAndCounter)
{
    struct Case {
        const char* path;
        const char* name;
    };
    // Both separators count; a path that ends in a separator or has none gives an empty name.
    for (const Case& c : {Case{"/photos/a/IMG_1.heic", "IMG_1.heic"}, Case{"C:\\pics\\b.png", "b.png"},
                          Case{"/photos/a/", ""}, Case{"plain.jpg", ""}, Case{"", ""}})
        EXPECT_EQ(SDlgAnalyProgress::FileNameOf(QString::fromUtf8(c.path)), QString::fromUtf8(c.name)) << c.path;
    EXPECT_EQ(SDlgAnalyProgress::CounterText(8, 20), QStringLiteral("8/20"));
    EXPECT_EQ(SDlgAnalyProgress::CounterText(0, 500), QStringLiteral("0/500"));
}

TEST(AnalysisDialogTest, ShowsWhereTheRunIsAndEndsWithOneWhenItIsDone)
{
    GatedAnalysis analysis(Paths(4));
    SDlgAnalyProgress dialog(analysis);
    bool timerRuns = false;
    QString name, counter;
    int bar = -1;
    const int code = RunActing(dialog, [&](widgets::SDlgBase&) {
        timerRuns = dialog.Find<QLabel>("txt_filename") != nullptr;
        // Two files let through and the thread held at index 2: the counter must read 2/4 and the
        // bar 50, as 2 of 4 is 50 percent.
        analysis.Release(2);
        analysis.WaitReached(2);
        dialog.UpdateProgress();  // as the timer does
        name = dialog.Find<QLabel>("txt_filename")->text();
        counter = dialog.Find<QLabel>("txt_analyprogress")->text();
        bar = dialog.Find<QProgressBar>("progress_analy")->value();
        // Lets the rest through, so the run ends by itself and the dialog closes with code 1.
        analysis.Release(4);
    });
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(timerRuns);
    EXPECT_EQ(analysis.starts, 1);
    EXPECT_EQ(name, QStringLiteral("img2.heic"));
    EXPECT_EQ(counter, QStringLiteral("2/4"));
    EXPECT_EQ(bar, 50);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("提示"));
    EXPECT_EQ(dialog.size(), QSize(498, 241));
}

TEST(AnalysisDialogTest, ClosingAsksToCancelAndWaitsForTheThreadToStop)
{
    using Close = std::function<void(widgets::SDlgBase&)>;
    const std::vector<std::pair<const char*, Close>> ways = {
        {"caption close", [](widgets::SDlgBase& d) { Click(d, "btn_close"); }},
        {"Esc", [](widgets::SDlgBase& d) { PressEscape(d); }},
        {"command 8", [](widgets::SDlgBase& d) { d.OnCommand(8); }},
    };
    for (const auto& [what, close] : ways) {
        // 500 files, so the run is far from done when the dialog is asked to close.
        GatedAnalysis analysis(Paths(500));
        std::future<void> stopped = analysis.stopped.get_future();
        SDlgAnalyProgress dialog(analysis);
        bool openAfterClose = false;
        bool cancelAsked = false;
        bool stoppedWithoutTheDialog = false;
        const int code = RunActing(dialog, [&](widgets::SDlgBase& d) {
            analysis.Release(3);
            // Three files done, so the close arrives while the thread still has work.
            analysis.WaitReached(3);  // the thread holds the fourth file
            close(d);
            // Read right after the close: the cancel must have been asked without waiting for
            // events.
            cancelAsked = analysis.cancelled;
            QCoreApplication::processEvents();
            // After pending events, the dialog must still be open and unfinished, because the held
            // thread has not stopped yet.
            openAfterClose = d.isVisible() && !dialog.HasFinished();
            // Opening the gate for the fourth file lets the held thread wake, see the cancel and
            // stop without counting that file.
            analysis.Release(4);
            // The UI thread blocks here: the thread must end without any help from it.
            stoppedWithoutTheDialog = stopped.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        });
        EXPECT_TRUE(cancelAsked) << what;
        EXPECT_TRUE(openAfterClose) << what;
        EXPECT_TRUE(stoppedWithoutTheDialog) << what;
        EXPECT_EQ(code, 1) << what;
        QString path;
        // The cancel came while file 3 was held, so the position never moved past 3.
        EXPECT_EQ(analysis.GetCurrent(path), 3) << what;
    }
}

}  // namespace
