#pragma once
// The progress dialog of an import: shows which file the analysis is at, "index/total" and a
// bar, refreshed by timer 38 once a second. It starts the run itself and ends (with 1) only when
// the run reports its end through a posted UM_ANALYSIS_DONE: the close button, Esc and the
// window manager ask the run to cancel, so the caller always gets control back after the
// analysis thread has stopped. Nothing here ever blocks the analysis thread.
#include "MsgWindow.h"
#include "SDlgBase.h"

namespace engine {
class IAnalyInterface;
}

class QLabel;
class QProgressBar;

namespace ui {

class SDlgAnalyProgress : public widgets::SDlgBase, public shell::CMsgWindow {
    Q_OBJECT

public:
    static constexpr unsigned kRefreshTimer = 38;
    static constexpr unsigned kRefreshPeriodMs = 1000;

    explicit SDlgAnalyProgress(engine::IAnalyInterface& analysis, QWidget* owner = nullptr);
    ~SDlgAnalyProgress() override;

    // The bar's value for file `index` (from 0) of `total` at `subProgress` percent of it.
    static int ProgressOf(int index, int total, int subProgress);
    // The file name shown: what follows the path's last separator, empty without one.
    static QString FileNameOf(const QString& path);
    // "index/total".
    static QString CounterText(int index, int total);

    // Reads the run's position and shows it (timer 38 does this every second).
    void UpdateProgress();
    bool IsCancelling() const { return cancelling_; }
    engine::IAnalyInterface& Analysis() const { return analysis_; }
    bool HasFinished() const { return finished_; }

    // CMsgWindow: timer 38 and UM_ANALYSIS_DONE.
    intptr_t HandleMessage(unsigned message, uintptr_t wParam, intptr_t lParam) override;

public slots:
    // Any end before the run's completion is a request to cancel it.
    void done(int code) override;

protected:
    void OnInitDialog() override;

private:
    engine::IAnalyInterface& analysis_;
    QLabel* fileName_ = nullptr;
    QLabel* counter_ = nullptr;
    QProgressBar* bar_ = nullptr;
    bool started_ = false;
    bool cancelling_ = false;
    bool finished_ = false;
};

}  // namespace ui
