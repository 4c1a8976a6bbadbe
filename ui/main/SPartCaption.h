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
class IConnectivity;

// Ids of the caption menu's items (the bridge's commandRequested carries them).
enum class MenuCommand : int {
    Help = 1,
    Feedback = 3,
    CheckUpdate = 4,
    About = 6,
    Settings = 7,
};

class SPartCaption : public widgets::ISCtrlPartHandler {
public:
    // Follows the bridge's start-up reports: startupFinished (the server configuration was
    // fetched) and startupStepsDone (every start-up step has run).
    // `connectivity` answers the offline notice and must outlive the caption.
    SPartCaption(QWidget* mainWindow, QWidget* captionHost, CEngineBridge& bridge, const IConnectivity& connectivity);

    void OnInit() override;
    // Runs a menu command; false for one that is not the caption's (Settings is the window's).
    bool OnCommand(int id);

    // 1 when the program may close: asked "是否关闭客户端?", unless an update is closing it.
    int ConfirmClose();
    bool ClosingForUpdate() const { return closingForUpdate_; }
    void OnMenuButton();

    static QString ProductName() { return QStringLiteral("Norvale"); }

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
    const IConnectivity& connectivity_;
    // The offline notice shows at most once in the window's life, which is the program's.
    bool offlineNoticeAsked_ = false;
    bool closingForUpdate_ = false;
    const bool updateCheckAllowed_ = true;
    std::map<QString, bool> startupSteps_{{QStringLiteral("UpdateApp"), false}};
};

}  // namespace ui
