#pragma once
// The estimate of the batch's output size on the conversion page, beside the total progress:
// made on a worker thread from sample conversions of a few listed files at the current
// settings, and refined with the real sizes as files finish. The UI thread never waits for it.
#include "CImgTaskResult.h"
#include "ProgressValue.h"
#include "SizeEstimate.h"

#include <QObject>
#include <QTimer>
#include <thread>
#include <vector>

class QLabel;

namespace ui {

class CEngineBridge;

class COutputEstimate : public QObject {
    Q_OBJECT

public:
    COutputEstimate(QLabel* label, CEngineBridge& bridge, QObject* parent = nullptr);
    ~COutputEstimate() override;

    // The list or the settings may have changed: a new estimate after a short pause, when they did.
    void Schedule();
    // A file has finished: its real sizes replace the guess.
    void OnConverted(const engine::CImgTaskResult& result);

    // The text shown for `totals` (empty while there is nothing to show).
    static QString Text(const engine::SizeTotals& totals, bool sampling);

private:
    void Start();
    void Show();
    void Finished(std::vector<engine::EstimateFile> files, bool done, quint64 generation);
    void StopWorker();

    QLabel* label_;
    CEngineBridge& bridge_;
    QTimer pause_;
    std::thread worker_;
    std::vector<std::thread> retired_;  // cancelled workers, ending on their own; joined at the end
    engine::CancelFlag cancel_;
    quint64 generation_ = 0;
    QString shownKey_;  // the settings and list the estimate is for
    bool sampling_ = false;
    std::vector<engine::EstimateFile> files_;
};

}  // namespace ui
