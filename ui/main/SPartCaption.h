#pragma once
// The caption strip's handler: the title, the menu and its commands (help, feedback, update
// check, about), the close confirmation, and the start-up steps that need the product services,
// reported to the start animation.
#include "ISCtrlPartHandler.h"

#include <QString>
#include <map>

class QWidget;

namespace ui {

class CEngineBridge;

// Start-up steps posted to the main window.
constexpr unsigned UM_STARTUP_FINISHED = 1154;    // the server configuration was fetched
constexpr unsigned UM_STARTUP_STEPS_DONE = 1165;  // every start-up step has run

// Ids of the caption menu's items (WM_COMMAND ids).
enum class MenuCommand : int {
    Help = 1,
    Feedback = 3,
    CheckUpdate = 4,
    About = 6,
    Settings = 7,
};

class SPartCaption : public widgets::ISCtrlPartHandler {
public:
    SPartCaption(QWidget* mainWindow, QWidget* captionHost, CEngineBridge& bridge);

    void OnInit() override;
    bool OnCommand(int code, int id) override;
    bool OnUserMessage(unsigned message, uintptr_t wParam, intptr_t lParam, intptr_t& result) override;

    // 1 when the program may close: asked "是否关闭客户端?", unless an update is closing it.
    int ConfirmClose();
    bool ClosingForUpdate() const { return closingForUpdate_; }
    void OnMenuButton();

    static QString ProductName() { return QStringLiteral("Norvale"); }

    // The notice is shown at most once per process; tests start a new "process" with this.
    static void ResetOfflineNoticeForTests();

private:
    void InitProductServices();
    void OnStartupFinished();
    void OnStartupStepsDone();
    void RunUpdateCheck(bool manual);
    void OpenHelp();
    void ShowWebDialog(int mode);

    QWidget* main_;
    QWidget* host_;
    CEngineBridge& bridge_;
    bool closingForUpdate_ = false;
    const bool updateCheckAllowed_ = true;
    std::map<QString, bool> startupSteps_{{QStringLiteral("UpdateApp"), false}};
};

}  // namespace ui
