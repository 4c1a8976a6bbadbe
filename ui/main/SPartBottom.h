#pragma once
// The bottom strip's handler: the website, customer-service and update buttons, the version
// text, and the host of the advertisement view.
#include "ISCtrlPartHandler.h"

#include <QString>

class QWidget;

namespace ui {

class CEngineBridge;

class SPartBottom : public widgets::ISCtrlPartHandler {
public:
    SPartBottom(QWidget* mainWindow, QWidget* bottomHost, CEngineBridge& bridge);

    void OnInit() override;

    void OnCustomerService();
    void OnUpdateButton();
    void OpenWebsite();
    // Each non-empty name replaces the stored one; once initialised the buttons take them at once.
    void SetSkins(const QString& web, const QString& customer, const QString& update);

    static constexpr const char* kVersion = "3.6.6";
    // The process-wide theme; nothing in the program changes it.
    static QString ThemeName() { return QStringLiteral("default"); }
    // The update badge shows when the announced version sorts after ours as text.
    static bool IsNewerVersion(const QString& latest);

private:
    void ApplySkins();

    QWidget* main_;
    QWidget* host_;
    CEngineBridge& bridge_;
    QString webSkin_;
    QString customerSkin_;
    QString updateSkin_;
    bool initialised_ = false;
};

}  // namespace ui
