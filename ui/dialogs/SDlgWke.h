#pragma once
// The web-view dialog of the caption menu: the about page (mode 5) and the feedback page
// (mode 10), with the script functions those pages may call. The pages come from the online
// services when their addresses are configured, otherwise from the program's own resources.
//
// Script functions (each returns a Promise to the page, see SWkeWebkit.h):
//   every mode      jsCopyTextData(text), jsCommonTipDlg(), jsGetSystemInfo() → text
//   about (5)       jsAboutDlgNotify(code, address): -1 closes with 8, 2 opens the address
//   feedback (10)   fb_OpenUrl(address) → opened, fb_close(), fb_SendMail(subject, text) → opened
// Addresses open in the browser only when they are http or https; fb_SendMail writes only to
// the configured feedback mail address.
#include "SDlgBase.h"

#include <QUrl>

namespace ui {

class SWkeWebkit;

class SDlgWke : public widgets::SDlgBase {
    Q_OBJECT

public:
    static constexpr int kModeAbout = 5;
    static constexpr int kModeFeedback = 10;
    // A page's load result: 0 loaded, -9999 or -10000 failed.
    static constexpr int kLoadNone = -9999;
    // The error panel's side at 100 % scale.
    static constexpr int kErrorSide = 160;

    SDlgWke(int mode, const QString& productName, const QString& appServiceBase, QWidget* owner = nullptr);
    ~SDlgWke() override;

    int Mode() const { return mode_; }
    QUrl PageAddress() const { return address_; }
    bool ClosedByPage() const { return closedByPage_; }
    int LastLoadResult() const { return loadResult_; }
    // The web view, made when the dialog first runs.
    SWkeWebkit* View() const { return view_; }

    // The close codes: 0, 1, -2, -4 and -5 end the dialog with that code, -1 with 8, -3 with 1
    // and then -3; a dialog ends once, so that second end changes nothing and the result is 1.
    // Other codes are ignored. Closing the dialog (the window manager, jsCommonTipDlg) ends it with 2.
    void CloseWithCode(int code);
    // Shows the page (0) or the error panel (-9999, -10000) and sizes the dialog for it; a
    // failure is reported as a usage event.
    void OnLoadResult(int result);
    // The screen's scale changed (percent of 96 DPI): the last load result is applied again.
    void OnScaleChanged(qreal scalePercent);

    // The error panel's side at a scale: 160 × scale %, rounded half up.
    static int ErrorSide(qreal scalePercent);
    // The page of a mode: the services' address when configured and obtainable, else our own page.
    static QUrl AddressFor(int mode, const QString& productName, const QString& appServiceBase);

protected:
    void OnInitDialog() override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void End(int code);
    void BindFunctions();
    void ShowPage();
    void ShowFailed();
    void CentreOnParent();
    qreal ScreenScale() const;

    int mode_;
    QString productName_;
    QString appServiceBase_;
    QUrl address_;
    SWkeWebkit* view_ = nullptr;
    int loadResult_ = kLoadNone;
    bool haveResult_ = false;
    bool closedByPage_ = false;
    bool ended_ = false;
    qreal scale_ = 100;
    QSize pageSize_;
    bool watching_ = false;
    QMetaObject::Connection dpiWatch_;
};

}  // namespace ui
