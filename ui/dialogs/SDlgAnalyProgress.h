#pragma once
// The progress dialog of an import: shows which file the analysis is at, "index/total" and a
// bar, refreshed by a timer once a second. It starts the run itself and ends (with 1) only when
// the run reports its end through a queued call: the close button, Esc and the window manager
// ask the run to cancel, so the caller always gets control back after the analysis thread has
// stopped. Nothing here ever blocks the analysis thread.
#include "SDlgBase.h"

#include <QTimer>

namespace engine {
class IAnalyInterface;
}

class QLabel;
class QProgressBar;

namespace ui {

class SDlgAnalyProgress : public widgets::SDlgBase {
    Q_OBJECT

public:
    static constexpr int kRefreshPeriodMs = 1000;

    explicit SDlgAnalyProgress(engine::IAnalyInterface& analysis, QWidget* owner = nullptr);
    ~SDlgAnalyProgress() override;

    // The bar's value for file `index` (from 0) of `total` at `subProgress` percent of it.
    static int ProgressOf(int index, int total, int subProgress);
    // The file name shown: what follows the path's last separator, empty without one.
    static QString FileNameOf(const QString& path);
    // "index/total".
    static QString CounterText(int index, int total);

    // Reads the run's position and shows it (the timer does this every second).
    void UpdateProgress();
    bool IsCancelling() const { return cancelling_; }
    engine::IAnalyInterface& Analysis() const { return analysis_; }
    bool HasFinished() const { return finished_; }

public slots:
    // Any end before the run's completion is a request to cancel it.
    void done(int code) override;

protected:
    void OnInitDialog() override;

private:
    // The run has ended: the last position shows and the dialog ends with 1.
    void OnAnalysisDone();

    engine::IAnalyInterface& analysis_;
    QTimer refreshTimer_;
    QLabel* fileName_ = nullptr;
    QLabel* counter_ = nullptr;
    QProgressBar* bar_ = nullptr;
    bool started_ = false;
    bool cancelling_ = false;
    bool finished_ = false;
};

}  // namespace ui
