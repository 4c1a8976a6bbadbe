#pragma once
// The page of the program's web views, with the rules for content that is not ours: no plugins,
// no file access, no file: pages; links that leave the page's origin and new windows open in
// the user's browser (http and https only) instead of inside the program.
#include <QWebEnginePage>

namespace ui {

class CWebPage : public QWebEnginePage {
    Q_OBJECT

public:
    explicit CWebPage(QWebEngineProfile* profile, QObject* parent = nullptr);

    // Schemes a frame may show: http, https, our resources (qrc), about:blank; sub-frames also
    // data: and blob:. Never file: or other schemes.
    static bool IsAllowedAddress(const QUrl& address, bool isMainFrame);

signals:
    // The top-level frame is about to show `address` (accepted navigations only).
    void mainFrameNavigating(const QUrl& address);
    // The top-level frame was kept from showing `address` (it went to the browser, or is not
    // allowed): the page shown stays, and the aborted load is no failure of it.
    void mainFrameRefused(const QUrl& address);

protected:
    bool acceptNavigationRequest(const QUrl& address, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
};

}  // namespace ui
