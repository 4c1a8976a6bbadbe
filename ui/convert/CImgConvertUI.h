#pragma once
// Page 1's view: the controls of "LAYOUT:PAGE_IMGCONVERT" and what the page shows from the
// settings and the engine (Refresh, the batch button, the overall progress). The controls are
// updated with their signals blocked, so no handler runs because of a refresh.
#include "IImgPart.h"

#include <QElapsedTimer>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QSpinBox;
class QToolButton;
class QWidget;

namespace widgets {
class SComboBoxEx;
class SComboSearch;
class SCtrlEditEx;
class SMCListViewEx;
}  // namespace widgets

namespace ui {

class CChoicesBar;
class CEngineBridge;
class COutputEstimate;
class CFileRowDelegate;
class CIAdapterList;
class CRowActionBar;

class CImgConvertUI : public IImgPart {
public:
    static constexpr int kResolutionMax = 200;
    static constexpr int kQualityMax = 100;

    CImgConvertUI(widgets::SCtrlPart* part, CEngineBridge& bridge);
    ~CImgConvertUI() override;

    void Refresh() override;
    void SetRows(engine::CIAdapterData& rows) override;
    void SetRunning(bool running) override;
    void UpdateTotalProgress() override;

    // Beside the total progress: "已用时 1:05，预计剩余 2:10" while a batch runs (the estimate once
    // 1 % is done and 3 s have passed), "用时 3:15" after it; `hundredths` is the progress, 0..10000.
    static QString TimingText(qint64 elapsedMs, int hundredths, bool running);
    // "0:07", "12:34", "1:02:03".
    static QString DurationText(qint64 ms);

    CIAdapterList* Model() const { return model_; }
    CRowActionBar* RowActions() const { return actions_; }
    CChoicesBar* Choices() const { return choices_; }
    QLabel* EstimateLabel() const { return estimateLabel_; }

protected:
    void FindControls();
    void ShowNumber(int& value, int max, QSlider* slider, widgets::SCtrlEditEx* edit, QToolButton* up,
                    QToolButton* down);
    void ShowOutputFolder();
    void ShowResize();

    CEngineBridge& bridge_;
    bool initialised_ = false;
    bool firstRefresh_ = true;

    QPushButton* addFile_ = nullptr;
    QPushButton* addDir_ = nullptr;
    QPushButton* clearFiles_ = nullptr;
    QLabel* fileCount_ = nullptr;
    widgets::SMCListViewEx* list_ = nullptr;
    QProgressBar* totalBar_ = nullptr;
    QLabel* totalPercent_ = nullptr;
    QLabel* doneQueued_ = nullptr;
    QLabel* timing_ = nullptr;  // elapsed time and estimate, made here beside the counters
    QElapsedTimer batchClock_;
    qint64 batchMs_ = -1;  // the last batch's length once it ended; -1 before any
    bool running_ = false;
    widgets::SComboSearch* format_ = nullptr;
    QSlider* resolutionBar_ = nullptr;
    widgets::SCtrlEditEx* resolutionEdit_ = nullptr;
    QWidget* resolutionFrame_ = nullptr;
    QToolButton* resolutionUp_ = nullptr;
    QToolButton* resolutionDown_ = nullptr;
    QToolButton* resolutionTip_ = nullptr;
    QSlider* qualityBar_ = nullptr;
    widgets::SCtrlEditEx* qualityEdit_ = nullptr;
    QWidget* qualityFrame_ = nullptr;
    QToolButton* qualityUp_ = nullptr;
    QToolButton* qualityDown_ = nullptr;
    QToolButton* qualityTip_ = nullptr;
    widgets::SComboBoxEx* dpi_ = nullptr;
    QToolButton* dpiTip_ = nullptr;
    widgets::SComboBoxEx* outDir_ = nullptr;
    QToolButton* openDir_ = nullptr;
    QPushButton* batch_ = nullptr;
    widgets::SComboBoxEx* resizeMode_ = nullptr;
    QWidget* resizeSizes_ = nullptr;  // the number fields of the other modes
    QSpinBox* resizeFirst_ = nullptr;
    QLabel* resizeBy_ = nullptr;
    QSpinBox* resizeSecond_ = nullptr;
    QCheckBox* noEnlarge_ = nullptr;
    QCheckBox* keepTree_ = nullptr;

    CIAdapterList* model_ = nullptr;
    CFileRowDelegate* delegate_ = nullptr;
    CRowActionBar* actions_ = nullptr;
    CChoicesBar* choices_ = nullptr;
    QLabel* estimateLabel_ = nullptr;
    COutputEstimate* estimate_ = nullptr;
};

}  // namespace ui
