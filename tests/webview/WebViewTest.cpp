// The web-view dialog with real pages under a real window system: pages from a local https server
// configured as a service call each script function; a page of another origin, or of the service
// over plain http, gets none; a link to another site goes to the browser and leaves the page as
// it was; a page that cannot load shows the error panel; the program's own pages work without any
// service.
#include "Version.h"
#include "CUiRoot.h"
#include "UiTestSeams.h"
#include "EventLoop.h"
#include "GatedFactory.h"
#include "LocalServer.h"
#include "OpenAddress.h"
#include "SDlgWke.h"
#include "SMsgMain.h"
#include "SPartBottom.h"
#include "SWkeWebkit.h"
#include "WebServicesStandIn.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QUrlQuery>
#include <QWebEngineCertificateError>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <gtest/gtest.h>

using namespace ui;

namespace {

// Upper bound, in milliseconds, for every wait below; a wait that runs out returns false and fails
// its expectation instead of hanging the suite.
constexpr int kGuardMs = 60000;

// A 400×300 block with no body margin, so ShownAtContentSize can expect the view to be exactly
// that size; the "away" link points off the local servers and is what the link test clicks.
const char* kServicePage = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>service</title></head>
<body style="margin:0"><div style="width:400px;height:300px">service page
<a id="away" href="https://elsewhere.example.test/page?x=1">elsewhere</a></div></body></html>)";

// The advertisement: shows the status texts the program hands it.
const char* kAdPage = R"(<!DOCTYPE html><html><head><title>ad</title></head><body style="margin:0">
<script>function adStatus(text) { document.title = 'status:' + text; }</script></body></html>)";

// Another origin: reports what it can see of the program, and tries to use it anyway.
const char* kStrangerPage = R"(<!DOCTYPE html><html><head><title>stranger</title></head><body><script>
var seen = 'fb=' + typeof fb_OpenUrl + '&copy=' + typeof jsCopyTextData + '&qt=' + typeof qt;
try { fb_OpenUrl('http://example.test/stranger'); } catch (e) {}
try { new QWebChannel(qt.webChannelTransport, function (c) { c.objects.norvale.call('fb_OpenUrl', ['http://example.test/raw'], function () {}); }); } catch (e) {}
fetch('/result?' + seen);
</script></body></html>)";

class WebViewTest : public ::testing::Test {
protected:
    // One certificate for the whole suite, deleted and reset to null after the last test.
    static void SetUpTestSuite() { cert = new TestCertificate; }
    static void TearDownTestSuite()
    {
        delete cert;
        cert = nullptr;
    }

    static TestCertificate* cert;
    // Given the certificate, this server is the https service; the stranger is built without one
    // and listens on another port, so its pages are another origin.
    LocalServer service{cert};
    LocalServer stranger;
    // Every address the program hands to the open-address hook, in order; tests read it where a
    // browser would have been started.
    QStringList opened;
    // Replaced by UseServices; tests read its systemInfo and recorded events and set its ads flag.
    std::unique_ptr<WebServicesStandIn> services;

    // Routes are registered before the servers start; /elsewhere answers with a redirect to the
    // stranger's page, so a navigation the view allows can still land on another origin. An ASSERT
    // here ends the test before its body runs.
    void SetUp() override
    {
        service.Get("/Index/UserLogin/About", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kServicePage, "text/html; charset=utf-8");
        });
        service.Get("/QuestionAdvice/questionAdvice", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kServicePage, "text/html; charset=utf-8");
        });
        service.Get("/Index/Ad/newClientAd", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kAdPage, "text/html; charset=utf-8");
        });
        service.Get("/elsewhere", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(stranger.base() + "/stranger.html");
        });
        stranger.Get("/stranger.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kStrangerPage, "text/html; charset=utf-8");
        });
        stranger.Get("/result",
                     [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
        ASSERT_TRUE(cert->ok);
        ASSERT_GT(service.start(), 0);
        ASSERT_GT(stranger.start(), 0);
        SetOpenAddressHook([this](const QUrl& url) { opened.append(url.toString()); });
    }

    // Both hooks capture references into this fixture or a test's dialog, so they are cleared
    // before those go out of scope.
    void TearDown() override
    {
        SetOpenAddressHook(nullptr);
        widgets::SDlgBase::SetModalHook(nullptr);
    }

    // With the trailing slash, so the dialogs' addresses can be checked with startsWith against
    // it.
    QString ServiceBase() const { return QString::fromStdString(service.base()) + u'/'; }

    // The dialogs read these settings when they are built: a test must call this before
    // constructing its dialog, as the PageAddress checks right after construction show.
    void UseServices(const online::ServiceSettings& settings)
    {
        services = std::make_unique<WebServicesStandIn>(settings);
    }

    // The view accepts the test server's certificate, as it would one a public CA signed.
    static void TrustTestCertificate(QWebEnginePage* page)
    {
        // Only a chain whose first certificate equals the test's own is accepted; any other
        // certificate error stays unhandled. The error is copied because acceptCertificate cannot
        // be called through the const reference, and the page is the connection's context so the
        // connection goes with the page.
        const QSslCertificate ours = QSslCertificate::fromPath(QString::fromStdString(cert->certPath)).value(0);
        QObject::connect(page, &QWebEnginePage::certificateError, page, [ours](const QWebEngineCertificateError& e) {
            QWebEngineCertificateError error = e;
            if (error.certificateChain().value(0) == ours)
                error.acceptCertificate();
        });
    }

    // Runs the dialog: `act` runs inside its modal run once the page reported its load.
    int Run(SDlgWke& dialog, const std::function<void(SDlgWke&)>& act)
    {
        // The modal hook stands in for the dialog's modal loop: trust is installed and the spy
        // created before show, so neither the first certificate error nor the load signal can be
        // missed, and a load reported before the wait began counts through loaded.count().
        // Whatever act leaves in the dialog's result becomes RunModal's return code.
        widgets::SDlgBase::SetModalHook([&](widgets::SDlgBase&) {
            TrustTestCertificate(dialog.View()->page());
            QSignalSpy loaded(dialog.View(), &SWkeWebkit::loadResult);
            dialog.show();
            EXPECT_TRUE(loaded.count() > 0 || loaded.wait(kGuardMs)) << "the page never reported its load";
            act(dialog);
            return dialog.result();
        });
        return dialog.RunModal(nullptr);
    }

    // Fire-and-forget: results come back only through the page title, the clipboard or the opened
    // list, which the tests poll.
    static void Script(SDlgWke& dialog, const QString& script) { dialog.View()->page()->runJavaScript(script); }
    static bool TitleBecomes(SDlgWke& dialog, const QString& title)
    {
        return PumpUntil([&] { return dialog.View()->title() == title; }, kGuardMs);
    }
    // A closed dialog is no longer visible; this waits for that.
    static bool Ends(SDlgWke& dialog)
    {
        return PumpUntil([&] { return !dialog.isVisible(); }, kGuardMs);
    }
    // The page is shown at its own size plus the caption and border.
    static bool ShownAtContentSize(SDlgWke& dialog, QSize content)
    {
        return PumpUntil([&] { return dialog.View()->isVisible() && dialog.View()->size() == content; }, kGuardMs);
    }
};

// The suite's certificate, null outside SetUpTestSuite and TearDownTestSuite.
TestCertificate* WebViewTest::cert = nullptr;

// Feedback mode with a feedback base and key loads the service page under QuestionAdvice/; the
// body drives each script function in turn and checks what reached the clipboard, the title and
// the hook.
TEST_F(WebViewTest, AServicePageCallsEachFunctionOfTheFeedbackDialog)
{
    online::ServiceSettings settings;
    settings.feedbackBase = ServiceBase();
    settings.feedbackKey = QStringLiteral("key");
    UseServices(settings);
    SDlgWke dialog(SDlgWke::kModeFeedback, QStringLiteral("Norvale"), QString());
    ASSERT_TRUE(dialog.PageAddress().toString().startsWith(ServiceBase() + QStringLiteral("QuestionAdvice/")));

    const int code = Run(dialog, [&](SDlgWke& d) {
        EXPECT_EQ(d.LastLoadResult(), SWkeWebkit::kLoaded);
        EXPECT_TRUE(ShownAtContentSize(d, QSize(400, 300)));
        EXPECT_FALSE(d.Find<QWidget>("wnd_error")->isVisible());
        // 2 by 42 is the fixed frame around the page, so a 400×300 page gives a 402×342 dialog.
        EXPECT_EQ(d.size() - d.View()->size(), QSize(2, 42)) << "border and caption around the page";

        // A non-ASCII text must reach the clipboard intact, and an empty string must clear it
        // rather than be ignored.
        Script(d, QStringLiteral("jsCopyTextData('页面 text')"));
        EXPECT_TRUE(
            PumpUntil([] { return QGuiApplication::clipboard()->text() == QStringLiteral("页面 text"); }, kGuardMs));
        Script(d, QStringLiteral("jsCopyTextData('')"));
        EXPECT_TRUE(PumpUntil([] { return QGuiApplication::clipboard()->text().isEmpty(); }, kGuardMs));

        Script(d, QStringLiteral("jsGetSystemInfo().then(function (info) { document.title = 'info:' + info; })"));
        EXPECT_TRUE(TitleBecomes(d, QStringLiteral("info:") + services->systemInfo));

        // An http address resolves true and reaches the hook; a file address resolves false and
        // never does, so opened holds exactly one entry and the dialog stays open.
        Script(d,
               QStringLiteral(
                   "fb_OpenUrl('http://example.test/help?a=1').then(function (r) { document.title = 'web:' + r; })"));
        EXPECT_TRUE(TitleBecomes(d, QStringLiteral("web:true")));
        Script(d,
               QStringLiteral("fb_OpenUrl('file:///etc/passwd').then(function (r) { document.title = 'file:' + r; })"));
        EXPECT_TRUE(TitleBecomes(d, QStringLiteral("file:false")));
        EXPECT_EQ(opened, QStringList{QStringLiteral("http://example.test/help?a=1")});
        EXPECT_TRUE(d.isVisible());

        // Closing from the page gives kCodeClosed and sets ClosedByPage, unlike the tip-dialog
        // close in the About test.
        Script(d, QStringLiteral("fb_close()"));
        EXPECT_TRUE(Ends(d));
    });
    EXPECT_EQ(code, widgets::kCodeClosed);
    EXPECT_TRUE(dialog.ClosedByPage());
}

// The About dialog opens on the app service's page, where jsAboutDlgNotify hands web addresses to
// the hook and jsCommonTipDlg closes the dialog.
TEST_F(WebViewTest, AServicePageOfTheAboutDialogOpensWebAddressesAndClosesIt)
{
    online::ServiceSettings settings;
    settings.appServiceBase = ServiceBase();
    UseServices(settings);
    SDlgWke dialog(SDlgWke::kModeAbout, QStringLiteral("Norvale"), settings.appServiceBase);
    const int code = Run(dialog, [&](SDlgWke& d) {
        // The calls are chained so the file address has been turned down before the web one is
        // tried; only the https address may reach the hook.
        Script(d,
               QStringLiteral("jsAboutDlgNotify(2, 'file:///etc/passwd').then(function () {"
                              " return jsAboutDlgNotify(2, 'https://example.test/about'); })"
                              ".then(function () { document.title = 'done'; })"));
        EXPECT_TRUE(TitleBecomes(d, QStringLiteral("done")));
        EXPECT_EQ(opened, QStringList{QStringLiteral("https://example.test/about")});
        EXPECT_TRUE(d.isVisible()) << "opening an address leaves the dialog open";
        EXPECT_EQ(d.View()->page()->url().host(), QStringLiteral("127.0.0.1"));

        // jsCommonTipDlg runs only if fb_close is undefined, so a page that also exposed the
        // feedback function would not close and Ends would time out.
        Script(d, QStringLiteral("typeof fb_close === 'undefined' && jsCommonTipDlg()"));
        EXPECT_TRUE(Ends(d));
    });
    // This close yields kCodeCancel and leaves ClosedByPage false, telling it apart from fb_close.
    EXPECT_EQ(code, widgets::kCodeCancel) << "jsCommonTipDlg closes like WM_CLOSE";
    EXPECT_FALSE(dialog.ClosedByPage());
}

// A trusted page's own navigation to another site is diverted to the hook; a server redirect is
// followed, after which the page is untrusted and its probes find none of the functions.
TEST_F(WebViewTest, APageOfAnotherOriginGetsNoFunctions)
{
    online::ServiceSettings settings;
    settings.feedbackBase = ServiceBase();
    settings.feedbackKey = QStringLiteral("key");
    UseServices(settings);
    const QString strangerPage = QString::fromStdString(stranger.base()) + QStringLiteral("/stranger.html");
    SDlgWke dialog(SDlgWke::kModeFeedback, QStringLiteral("Norvale"), QString());
    Run(dialog, [&](SDlgWke& d) {
        EXPECT_TRUE(d.View()->PageIsTrusted());
        // The page itself cannot take the view to another site: that goes to the browser.
        Script(d, QStringLiteral("location.href = '%1'").arg(strangerPage));
        EXPECT_TRUE(PumpUntil([&] { return !opened.isEmpty(); }, kGuardMs));
        EXPECT_EQ(opened, QStringList{strangerPage});
        // The view stayed on the service page: it is still trusted after the address was handed
        // over.
        EXPECT_TRUE(d.View()->PageIsTrusted());
        opened.clear();

        // The service redirects to a page of the same host on another port.
        Script(d, QStringLiteral("location.href = '/elsewhere'"));
        // The stranger page fetches /result only after its probes ran, so that request is the sign
        // they are done.
        EXPECT_TRUE(PumpUntil(
            [&] {
                for (const SeenRequest& request : stranger.seen()) {
                    if (request.target.rfind("/result", 0) == 0)
                        return true;
                }
                return false;
            },
            kGuardMs));
        // The redirect was followed: the view now shows the stranger page and no longer trusts it.
        EXPECT_FALSE(d.View()->PageIsTrusted());
        // Whatever the page tried has been handled once the program's own script ran after it.
        Script(d, QStringLiteral("document.title = 'settled'"));
        EXPECT_TRUE(TitleBecomes(d, QStringLiteral("settled")));
        d.EndDialog(widgets::kCodeOk);
    });
    // The last /result request carries the stranger's report in its query string.
    std::string report;
    for (const SeenRequest& request : stranger.seen()) {
        if (request.target.rfind("/result", 0) == 0)
            report = request.target;
    }
    EXPECT_EQ(report, "/result?fb=undefined&copy=undefined&qt=undefined");
    // Neither the direct fb_OpenUrl call nor the raw web-channel call from the stranger reached
    // the hook.
    EXPECT_TRUE(opened.isEmpty()) << opened.join(u' ').toStdString();
}

// The service base points at a closed port, so the load fails; the error panel replaces the view,
// sized for the screen's scale, and exactly one failure event is reported.
TEST_F(WebViewTest, APageThatFailsToLoadShowsTheErrorPanelAtTheScreensScale)
{
    online::ServiceSettings settings;
    settings.appServiceBase = QStringLiteral("http://127.0.0.1:%1/").arg(ClosedPort());
    UseServices(settings);
    SDlgWke dialog(SDlgWke::kModeAbout, QStringLiteral("Norvale"), settings.appServiceBase);
    const int code = Run(dialog, [&](SDlgWke& d) {
        EXPECT_EQ(d.LastLoadResult(), SWkeWebkit::kLoadFailed);
        EXPECT_TRUE(d.Find<QWidget>("wnd_error")->isVisible());
        EXPECT_FALSE(d.View()->isVisible());
        // Logical DPI becomes a scale percent: 96 dpi gives 100, 144 dpi gives 150; ErrorSide
        // turns that into the panel's side.
        const int side = SDlgWke::ErrorSide(d.screen()->logicalDotsPerInchX() * 100 / 96);
        EXPECT_EQ(d.size(), QSize(side, side));
        // At 150 the panel is 240 square, and it stays shown across the change.
        d.OnScaleChanged(150);
        EXPECT_EQ(d.size(), QSize(240, 240));
        EXPECT_TRUE(d.Find<QWidget>("wnd_error")->isVisible());
        d.Find<QPushButton>("btn_close")->click();
    });
    EXPECT_EQ(code, widgets::kCodeClosed);
    // Scale changes resize the panel but must not report the failure again.
    ASSERT_EQ(services->events.size(), 1u) << "one failure event, not one per scale change";
    EXPECT_EQ(services->events[0].first, QStringLiteral("3"));
    // The event's text includes the Base64 of the UTF-8 page address.
    EXPECT_TRUE(
        services->events[0].second.contains(QString::fromLatin1(dialog.PageAddress().toString().toUtf8().toBase64())))
        << "the event names the page: " << services->events[0].second.toStdString();
}

// A link off the local servers is handed to the browser hook while the view turns its own load
// away and keeps the page, its size and its load result.
TEST_F(WebViewTest, ALinkToAnotherSiteGoesToTheBrowserAndLeavesThePageAsItWas)
{
    online::ServiceSettings settings;
    settings.appServiceBase = ServiceBase();
    UseServices(settings);
    SDlgWke dialog(SDlgWke::kModeAbout, QStringLiteral("Norvale"), settings.appServiceBase);
    // The About address is built from a base ending in '/' and must not come out with a doubled
    // question mark.
    ASSERT_FALSE(dialog.PageAddress().toString().contains(QStringLiteral("??")));
    Run(dialog, [&](SDlgWke& d) {
        EXPECT_TRUE(ShownAtContentSize(d, QSize(400, 300)));
        const QSize shownSize = d.size();
        int ended = 0;  // loads that ended without success
        // Counts every loading report that is neither started nor succeeded, that is loads that
        // stopped or failed; the dialog is the context, so the connection ends with it.
        QObject::connect(d.View()->page(), &QWebEnginePage::loadingChanged, &d,
                         [&ended](const QWebEngineLoadingInfo& info) {
                             if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus &&
                                 info.status() != QWebEngineLoadingInfo::LoadSucceededStatus)
                                 ++ended;
                         });
        // The click goes to the hook; the view's own load of that address is turned away.
        Script(d, QStringLiteral("document.getElementById('away').click()"));
        EXPECT_TRUE(PumpUntil([&] { return !opened.isEmpty(); }, kGuardMs));
        EXPECT_EQ(opened, QStringList{QStringLiteral("https://elsewhere.example.test/page?x=1")});
        // The turned-away load has ended once the view reported it.
        EXPECT_TRUE(PumpUntil([&] { return ended > 0; }, kGuardMs));
        Script(d, QStringLiteral("document.title = 'settled'"));
        EXPECT_TRUE(TitleBecomes(d, QStringLiteral("settled")));
        // The turned-away load left no trace: still kLoaded, view shown, no error panel, same
        // size, same host.
        EXPECT_EQ(d.LastLoadResult(), SWkeWebkit::kLoaded);
        EXPECT_TRUE(d.View()->isVisible());
        EXPECT_FALSE(d.Find<QWidget>("wnd_error")->isVisible());
        EXPECT_EQ(d.size(), shownSize);
        EXPECT_EQ(d.View()->page()->url().host(), QStringLiteral("127.0.0.1"));
        d.EndDialog(widgets::kCodeOk);
    });
    // The turned-away load is not a page-load failure.
    EXPECT_TRUE(services->events.empty()) << "no page-load failure was reported";
}

// The same service page served over http on a plain server: it loads, but is not trusted and sees
// none of the functions, not even qt.
TEST_F(WebViewTest, AServicePageOverPlainHttpGetsNoFunctions)
{
    LocalServer plain;
    plain.Get("/QuestionAdvice/questionAdvice", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(kServicePage, "text/html; charset=utf-8");
    });
    ASSERT_GT(plain.start(), 0);
    online::ServiceSettings settings;
    // Base built from the plain server, with the trailing slash the dialog expects.
    settings.feedbackBase = QString::fromStdString(plain.base()) + u'/';
    settings.feedbackKey = QStringLiteral("key");
    UseServices(settings);
    SDlgWke dialog(SDlgWke::kModeFeedback, QStringLiteral("Norvale"), QString());
    Run(dialog, [&](SDlgWke& d) {
        EXPECT_EQ(d.LastLoadResult(), SWkeWebkit::kLoaded);
        EXPECT_FALSE(d.View()->PageIsTrusted());
        Script(d, QStringLiteral("document.title = typeof fb_close + ',' + typeof jsGetSystemInfo + ',' + typeof qt"));
        EXPECT_TRUE(TitleBecomes(d, QStringLiteral("undefined,undefined,undefined")));
        d.EndDialog(widgets::kCodeOk);
    });
}

// With empty settings the About dialog falls back to its built-in qrc page, which works with no
// service at all.
TEST_F(WebViewTest, TheOwnAboutPageShowsTheVersionAndLicenceWithoutServices)
{
    UseServices({});
    SDlgWke dialog(SDlgWke::kModeAbout, QStringLiteral("Norvale"), QString());
    ASSERT_EQ(dialog.PageAddress().scheme(), QStringLiteral("qrc"));
    const int code = Run(dialog, [&](SDlgWke& d) {
        EXPECT_EQ(d.LastLoadResult(), SWkeWebkit::kLoaded);
        // The built-in page is shown 520 wide.
        EXPECT_TRUE(PumpUntil([&] { return d.View()->isVisible() && d.View()->width() == 520; }, kGuardMs));
        // The title reports 'shown' only if the version text, the product name in #product and the
        // licence name are all in the page.
        Script(d,
               QStringLiteral("document.title = document.body.innerText.indexOf('%1') >= 0 &&"
                              " document.getElementById('product').textContent === 'Norvale' &&"
                              " document.body.innerText.indexOf('MIT License') >= 0 ? 'shown' : 'missing'")
                   .arg(QLatin1String(shell::kVersionText)));
        EXPECT_TRUE(TitleBecomes(d, QStringLiteral("shown")));

        Script(d, QStringLiteral("document.querySelector('#libs a').click()"));  // Qt's page
        // The link's address goes to the hook and the dialog stays open.
        EXPECT_TRUE(PumpUntil([&] { return !opened.isEmpty(); }, kGuardMs));
        EXPECT_EQ(opened, QStringList{QStringLiteral("https://www.qt.io/")});
        EXPECT_TRUE(d.isVisible());

        // The page's own close button ends the dialog with kCodeClosed.
        Script(d, QStringLiteral("document.getElementById('close').click()"));
        EXPECT_TRUE(Ends(d));
    });
    EXPECT_EQ(code, widgets::kCodeClosed);
}

// The built-in feedback page sends its text as a mailto address when a feedback mail is set, and
// copies it to the clipboard when none is.
TEST_F(WebViewTest, TheOwnFeedbackPageWritesAMailOrCopiesTheText)
{
    online::ServiceSettings settings;
    settings.feedbackMail = QStringLiteral("support@norvale.example");
    UseServices(settings);
    // The message mixes non-ASCII text and '&', so the mail body must be encoded and decoded
    // without loss.
    const QString fill = QStringLiteral("document.getElementById('message').value = '转换失败 & more';"
                                        "document.getElementById('send').click()");
    {
        SDlgWke dialog(SDlgWke::kModeFeedback, QStringLiteral("Norvale"), QString());
        Run(dialog, [&](SDlgWke& d) {
            Script(d, fill);
            EXPECT_TRUE(PumpUntil([&] { return !opened.isEmpty(); }, kGuardMs));
            d.EndDialog(widgets::kCodeOk);
        });
        // One mailto address, whose path is the configured mail and whose decoded body starts with
        // the message and includes system information.
        ASSERT_EQ(opened.size(), 1);
        const QUrl mail(opened[0]);
        EXPECT_EQ(mail.scheme(), QStringLiteral("mailto"));
        EXPECT_EQ(mail.path(), settings.feedbackMail);
        const QString body = QUrlQuery(mail).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
        EXPECT_TRUE(body.startsWith(QStringLiteral("转换失败 & more"))) << body.toStdString();
        EXPECT_TRUE(body.contains(services->systemInfo)) << "system information is included by default";
    }
    online::SetServices({});  // no mail address: the text goes to the clipboard
    // A known clipboard value first, so the check below can only pass on text the page wrote.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    SDlgWke dialog(SDlgWke::kModeFeedback, QStringLiteral("Norvale"), QString());
    Run(dialog, [&](SDlgWke& d) {
        Script(d, fill);
        EXPECT_TRUE(PumpUntil(
            [] { return QGuiApplication::clipboard()->text().startsWith(QStringLiteral("转换失败")); }, kGuardMs));
        d.EndDialog(widgets::kCodeOk);
    });
    // The clipboard path opens nothing, so opened still holds only the first dialog's mail.
    EXPECT_EQ(opened.size(), 1);
}

// The ad view lives inside the whole main window built through CUiRoot, not in a dialog; its
// page's status callback carries the program's answer back.
TEST_F(WebViewTest, AnAdvertisementClickReachesTheBrowserAndItsStatusReturnsThroughTheMainWindow)
{
    online::ServiceSettings settings;
    settings.adServiceBase = ServiceBase();
    UseServices(settings);
    services->ads = true;
    GatedFactory factory;
    CUiRoot root(factory, TestSeams());
    root.Build();
    SWkeWebkit* ad = root.Window().Bottom()->AdView();
    ASSERT_NE(ad, nullptr);
    TrustTestCertificate(ad->page());
    root.Window().show();
    EXPECT_TRUE(PumpUntil([&] { return ad->title() == QStringLiteral("ad"); }, kGuardMs));
    // The ad address is the ad service's path followed by a query string.
    EXPECT_TRUE(ad->url().toString().startsWith(ServiceBase() + QStringLiteral("Index/Ad/newClientAd?")));
    EXPECT_TRUE(root.Window().Find<QWidget>("ui_ad")->isVisible());

    // Of three clicks only the https one reaches the hook; the file address and the empty one do
    // not.
    ad->page()->runJavaScript(QStringLiteral("adClick('file:///etc/passwd', '', ''); adClick('', 'x', 'y');"
                                             "adClick('https://ads.example.test/offer?id=3', 'b', 'c')"));
    // The status comes back through adStatus, which puts it in the title.
    EXPECT_TRUE(PumpUntil([&] { return ad->title() == QStringLiteral("status:opened"); }, kGuardMs));
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://ads.example.test/offer?id=3")});
}

}  // namespace
