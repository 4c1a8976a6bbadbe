#pragma once
// The main window's behaviour: the busy overlay's show/hide counting, the close protocol, the
// caption buttons, the 400 ms progress timer and the caption menu's commands.
#include "SUiMain.h"

#include <QBasicTimer>
#include <functional>

namespace ui {

class CImgPartMgr;

class SMsgMain : public SUiMain {
    Q_OBJECT

public:
    static constexpr int kProgressPeriodMs = 400;
    static constexpr int kSettingsCommand = 7;

    SMsgMain(CEngineBridge& bridge, const IConnectivity& connectivity);
    ~SMsgMain() override;

    // Builds the parts and the overlay, once.
    void InitDialog();
    void SetPartManager(CImgPartMgr* pages) { pages_ = pages; }
    // What the settings command runs; returns the dialog's code (1 confirms).
    void SetSettingsDialog(std::function<int()> run) { runSettings_ = std::move(run); }

    // A command of the caption menu: the settings here, the others by the caption.
    void RunCommand(int id);

    void ShowBusy();
    void HideBusy();
    int BusyCount() const { return busyCount_; }
    bool IsInitialised() const { return initialised_; }

    // The close button, the window manager's close and the engine's second close all come here.
    void RequestClose();
    // Closes the window for good; the engine has saved the settings. The program's loop ends
    // with it (CUiRoot::RunMainWindow).
    void DestroyForGood();

signals:
    // Every 400 ms until the window is destroyed: the current page shows the batch's progress.
    void progressTick();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ConnectCaptionButtons();
    void SwapMaxRestore();

    CImgPartMgr* pages_ = nullptr;
    std::function<int()> runSettings_;
    QBasicTimer progressTimer_;
    int busyCount_ = 0;
    bool closeConfirmed_ = false;
    bool initialised_ = false;
    bool destroying_ = false;
};

}  // namespace ui
