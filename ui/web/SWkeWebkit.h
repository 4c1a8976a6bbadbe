#pragma once
// The program's web view: a Chromium view (Qt WebEngine) that reports each page load and offers
// trusted pages (WebTrust.h) global script functions bound by name. A function returns a Promise
// to the page, resolved with the function's value: the page and the program run in separate
// processes, so no answer can be synchronous.
#include "CWebBridge.h"

#include <QWebEngineView>

class QWebChannel;
class QWebEngineLoadingInfo;

namespace ui {

class CWebPage;

class SWkeWebkit : public QWebEngineView {
    Q_OBJECT

public:
    // Load results, as the web-view dialog knows them.
    static constexpr int kLoaded = 0;
    static constexpr int kLoadFailed = -9999;

    // Pages from the origins of `trustedBases` (and qrc:) get the bound functions.
    explicit SWkeWebkit(QWidget* parent = nullptr, const QStringList& trustedBases = {});

    // Binds a global script function; bind before the page loads.
    void BindFunction(const QString& name, CWebBridge::Function function);
    // Loads the page (the "url" attribute of the view).
    void SetUrl(const QUrl& address);
    // Runs a script of the program in the page shown now.
    void RunScript(const QString& script);

    // True while the page shown now may call the bound functions.
    bool PageIsTrusted() const;

    // Must run before the first web view of the process: Chromium refuses to run as root with its
    // sandbox, so for root (only) the sandbox is turned off.
    static void PrepareEngine();

signals:
    // kLoaded or kLoadFailed, once per finished page load; a navigation the page turned away
    // (to the browser, or not allowed) leaves the page shown and reports nothing.
    void loadResult(int result);

private:
    static QWidget* Prepared(QWidget* parent);
    void ApplyTrust(const QUrl& address);
    QString BridgeScript() const;

    void OnLoadingChanged(const QWebEngineLoadingInfo& info);

    QStringList trustedBases_;
    QList<QUrl> refused_;  // navigations turned away whose aborted loads are still to come
    CWebPage* page_ = nullptr;
    CWebBridge* bridge_ = nullptr;
    QWebChannel* channel_ = nullptr;
    bool channelOffered_ = false;
};

}  // namespace ui
