/*
 * Wraps a web page with locked-down settings. Each navigation passes a scheme check, link clicks
 * that change origin are sent to the browser, and the outcome of each top-level navigation is
 * signalled. Windows the page asks to open are caught by a throwaway page that sends their first
 * address to the browser.
 */
#include "CWebPage.h"

#include "DebugOutput.h"
#include "OpenAddress.h"
#include "WebTrust.h"

#include <QWebEngineSettings>

namespace ui {

namespace {

// Stands in for a window the page asked for: its first address goes to the browser, then it goes.
class CLinkCatcher : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& address, NavigationType, bool isMainFrame) override
    {
        // Only the first top-level request is handled. Every request returns false, so the catcher
        // never loads anything and deletes itself after passing on its address.
        if (isMainFrame && !handled_) {
            handled_ = true;
            OpenWebAddress(address.toString(QUrl::FullyEncoded));
            deleteLater();
        }
        return false;
    }

private:
    bool handled_ = false;
};

}  // namespace

CWebPage::CWebPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent)
{
    QWebEngineSettings* s = settings();
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
    s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
}

bool CWebPage::IsAllowedAddress(const QUrl& address, bool isMainFrame)
{
    const QString scheme = address.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("qrc"))
        return true;
    if (scheme == QLatin1String("about"))
        return address.path() == QLatin1String("blank");
    return !isMainFrame && (scheme == QLatin1String("data") || scheme == QLatin1String("blob"));
}

bool CWebPage::acceptNavigationRequest(const QUrl& address, NavigationType type, bool isMainFrame)
{
    if (!IsAllowedAddress(address, isMainFrame)) {
        shell::DebugOutput(QStringLiteral("web view: refused to show '%1'\n").arg(address.toString()));
        if (isMainFrame)
            emit mainFrameRefused(address);
        return false;
    }
    // A link to another site is the user leaving the page: it opens in the browser.
    if (isMainFrame && type == NavigationTypeLinkClicked && WebOrigin(address) != WebOrigin(url())) {
        emit mainFrameRefused(address);
        OpenWebAddress(address.toString(QUrl::FullyEncoded));
        return false;
    }
    if (isMainFrame)
        emit mainFrameNavigating(address);
    return true;
}

QWebEnginePage* CWebPage::createWindow(WebWindowType)
{
    // The catcher is a child of this page, so it is deleted with the page even if it never
    // receives a navigation.
    return new CLinkCatcher(profile(), this);
}

}  // namespace ui
