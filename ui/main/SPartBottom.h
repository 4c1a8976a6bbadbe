#pragma once
// The bottom strip's handler: the website, customer-service and update buttons, the version
// text, and the host of the advertisement view.
#include "CBLLAdvertiseUI.h"
#include "IBLLAdvertiseUI.h"
#include "ISCtrlPartHandler.h"

#include <QPointer>
#include <QString>
#include <memory>

class QWidget;

namespace ui {

class CEngineBridge;

class SPartBottom : public widgets::ISCtrlPartHandler, public IBLLAdvertiseUI {
public:
    // Loads the advertisement module (a missing module ends the program, see CBLLAdvertiseMgrLoader).
    SPartBottom(QWidget* mainWindow, QWidget* bottomHost, CEngineBridge& bridge);
    ~SPartBottom() override;

    // Scripts of the advertisement bridge's packets (adScriptArrived) run in the advertisement view.
    void OnInit() override;
    QString AdUserId() override;

    void OnCustomerService();
    void OnUpdateButton();
    void OpenWebsite();
    // Each non-empty name replaces the stored one; once initialised the buttons take them at once.
    void SetSkins(const QString& web, const QString& customer, const QString& update);

    // The process-wide theme; nothing in the program changes it.
    static QString ThemeName() { return QStringLiteral("default"); }

    // The advertisement view, made only when ads are on and a service is configured.
    SWkeWebkit* AdView() const;

private:
    void ApplySkins();
    void SetUpAdvertisement();

    QWidget* main_;
    QWidget* host_;
    CEngineBridge& bridge_;
    QString webSkin_;
    QString customerSkin_;
    QString updateSkin_;
    bool initialised_ = false;
    bool adsAtStart_ = true;
    std::unique_ptr<CBLLAdvertiseUI> advertise_;
    QPointer<SWkeWebkit> adView_;
};

}  // namespace ui
