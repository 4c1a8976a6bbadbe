/*
 * Builds the program's web view and offers bound program functions only to trusted pages. The
 * constructor wires a CWebPage, a CWebBridge and a QWebChannel together. Each main-frame
 * navigation and each URL change runs ApplyTrust, which replaces the injected bridge script and
 * attaches or detaches the channel to match the trust of the target address. Load status changes
 * become loadResult signals, except loads aborted because the page turned the navigation away.
 * Those are matched against refused_ and dropped. Functions should be bound before a load, because
 * the injected script lists the bound names at the moment ApplyTrust builds it.
 */
#include "SWkeWebkit.h"

#include "CWebPage.h"
#include "WebTrust.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebChannel>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <unistd.h>

namespace ui {

namespace {

const QString kBridgeScriptName = QStringLiteral("norvale-bridge");
const QString kBridgeObject = QStringLiteral("norvale");

QString JsonList(const QStringList& texts)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(texts)).toJson(QJsonDocument::Compact));
}

QString ChannelLibrary()
{
    QFile library(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    return library.open(QIODevice::ReadOnly) ? QString::fromUtf8(library.readAll()) : QString();
}

}  // namespace

void SWkeWebkit::PrepareEngine()
{
    // Only root gets the sandbox turned off, and any value already set in the environment is left
    // as it is.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

// Called in the member-initializer list, so PrepareEngine runs before the QWebEngineView base is
// constructed; the parent passes through unchanged.
QWidget* SWkeWebkit::Prepared(QWidget* parent)
{
    PrepareEngine();
    return parent;
}

SWkeWebkit::SWkeWebkit(QWidget* parent, const QStringList& trustedBases)
    : QWebEngineView(Prepared(parent))
    , trustedBases_(trustedBases)
{
    setContextMenuPolicy(Qt::NoContextMenu);
    page_ = new CWebPage(QWebEngineProfile::defaultProfile(), this);
    setPage(page_);
    // The bridge gets a callback to PageIsTrusted, which reads the page's current URL each time it
    // is asked.
    bridge_ = new CWebBridge([this] { return PageIsTrusted(); }, this);
    channel_ = new QWebChannel(this);
    channel_->registerObject(kBridgeObject, bridge_);

    // Trust is reapplied both when a main-frame navigation starts and when the URL changes, so the
    // script and channel follow the address shown.
    connect(page_, &CWebPage::mainFrameNavigating, this, &SWkeWebkit::ApplyTrust);
    connect(page_, &QWebEnginePage::urlChanged, this, &SWkeWebkit::ApplyTrust);
    // Each refused address is queued so OnLoadingChanged can swallow the stopped or failed load
    // that it still produces.
    connect(page_, &CWebPage::mainFrameRefused, this, [this](const QUrl& address) { refused_.append(address); });
    connect(page_, &QWebEnginePage::loadingChanged, this, &SWkeWebkit::OnLoadingChanged);
}

void SWkeWebkit::OnLoadingChanged(const QWebEngineLoadingInfo& info)
{
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        emit loadResult(kLoaded);
        break;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
    case QWebEngineLoadingInfo::LoadFailedStatus:
        // The load of a navigation we turned away ends here too: the page shown is still there.
        if (refused_.removeOne(info.url()))
            break;
        emit loadResult(kLoadFailed);
        break;
    case QWebEngineLoadingInfo::LoadStartedStatus:
        break;
    }
}

void SWkeWebkit::BindFunction(const QString& name, CWebBridge::Function function)
{
    bridge_->Bind(name, std::move(function));
}

void SWkeWebkit::SetUrl(const QUrl& address)
{
    // Trust is applied before the load starts, so the document-creation script and channel are
    // already in place for the first document.
    ApplyTrust(address);
    load(address);
}

void SWkeWebkit::RunScript(const QString& script)
{
    page_->runJavaScript(script);
}

bool SWkeWebkit::PageIsTrusted() const
{
    return IsTrustedPage(page_->url(), trustedBases_);
}

void SWkeWebkit::ApplyTrust(const QUrl& address)
{
    const bool trusted = IsTrustedPage(address, trustedBases_);
    QWebEngineScriptCollection& scripts = page_->scripts();
    // Any earlier bridge script is removed first. A page that loses trust keeps no script, and a
    // trusted page gets one rebuilt from the current names.
    for (const QWebEngineScript& old : scripts.find(kBridgeScriptName))
        scripts.remove(old);
    if (trusted) {
        QWebEngineScript script;
        script.setName(kBridgeScriptName);
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        // Main frame only, so embedded frames get no bridge functions.
        script.setRunsOnSubFrames(false);
        script.setSourceCode(BridgeScript());
        scripts.insert(script);
    }
    // setWebChannel is called only when trust actually changes; channelOffered_ records what the
    // page currently holds.
    if (trusted != channelOffered_) {
        page_->setWebChannel(trusted ? channel_ : nullptr);
        channelOffered_ = trusted;
    }
}

// Runs first in every trusted document: checks the document's own origin again, connects the
// channel and defines each bound function globally. Calls made before the channel is up wait.
QString SWkeWebkit::BridgeScript() const
{
    QStringList origins;
    for (const QString& base : trustedBases_) {
        const QString origin = WebOrigin(QUrl(base));
        if (origin.startsWith(QLatin1String("https:")))
            origins.append(origin);
    }
    // The script rebuilds its own origin in the same spelled-out-port form as WebOrigin, so a
    // plain string lookup works; qrc: pages pass without a lookup.
    return QStringLiteral(R"JS((function () {
var origins = %1, names = %2;
var p = location.protocol, port = location.port || (p === 'https:' ? '443' : p === 'http:' ? '80' : '');
var here = p.slice(0, -1) + '://' + location.hostname.toLowerCase() + ':' + port;
if (p !== 'qrc:' && origins.indexOf(here) < 0) return;
if (typeof qt === 'undefined' || !qt.webChannelTransport) return;
%3
var bridge = null, waiting = [];
new QWebChannel(qt.webChannelTransport, function (channel) {
  bridge = channel.objects.%4;
  waiting.splice(0).forEach(function (go) { go(); });
});
names.forEach(function (name) {
  window[name] = function () {
    var args = Array.prototype.slice.call(arguments);
    return new Promise(function (resolve) {
      var go = function () { bridge.call(name, args, resolve); };
      if (bridge) go(); else waiting.push(go);
    });
  };
});
})();
)JS")
        .arg(JsonList(origins), JsonList(bridge_->Names()), ChannelLibrary(), kBridgeObject);
}

}  // namespace ui
