// The web-view dialog's rules that need no page: which pages may call the program, which
// addresses a view may show, the close codes, the error size and the page address of each mode.
#include "Version.h"
#include "CWebBridge.h"
#include "CWebPage.h"
#include "SDlgWke.h"
#include "WebServicesStandIn.h"
#include "WebTrust.h"

#include <QSignalSpy>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace ui;

// A qrc page counts as the program's own. An https page is trusted when its scheme, host (matched
// case-insensitively, so APP.example.com passes) and port match a configured base; 443 is the same
// as no port. The path does not matter: /Index/UserLogin/About passes against a base ending in
// /api/. An http base trusts nothing, not even an https page on its host.
TEST(WebTrustTest, OnlyOurPagesAndTheConfiguredOriginsAreTrusted)
{
    const QStringList bases{QStringLiteral("https://app.example.com/api/"),
                            QStringLiteral("https://127.0.0.1:8080/fb/"), QStringLiteral("http://plain.example.com/")};
    const struct {
        const char* page;
        bool trusted;
    } cases[] = {
        {"qrc:/web/about.html?lang=zh", true},
        {"https://app.example.com/Index/UserLogin/About?x=1", true},
        {"https://APP.example.com:443/other/path", true},  // host case and the default port
        {"https://127.0.0.1:8080/anything", true},
        {"http://app.example.com/api/", false},        // http is not https
        {"https://app.example.com:8443/api/", false},  // another port
        {"https://evil.example.com/api/", false},
        {"https://app.example.com.evil.net/api/", false},
        {"https://127.0.0.1:8081/fb/", false},
        {"https://localhost:8080/fb/", false},
        {"http://127.0.0.1:8080/fb/", false},
        {"http://plain.example.com/", false},  // an http service gets no functions at all
        {"https://plain.example.com/", false},
        {"file:///etc/passwd", false},
        {"data:text/html,hi", false},
        {"about:blank", false},
        {"", false},
    };
    // IsTrustedPage is given the page address and the list of configured bases.
    for (const auto& c : cases)
        EXPECT_EQ(IsTrustedPage(QUrl(QString::fromUtf8(c.page)), bases), c.trusted) << c.page;
    // With no bases, no https page is trusted.
    EXPECT_FALSE(IsTrustedPage(QUrl(QStringLiteral("https://app.example.com/")), {}));
    // A file base is ignored, so a file page never becomes trusted through it.
    EXPECT_FALSE(IsTrustedPage(QUrl(QStringLiteral("file:///x")), {QStringLiteral("file:///")}))
        << "only http and https services count";
}

// TrustedServiceBases returns the app and ad service bases in that order; the web management base
// is left out.
TEST(WebTrustTest, TheConfiguredServicesAreTheTrustedOnes)
{
    online::ServiceSettings settings;
    settings.appServiceBase = QStringLiteral("https://app.example.com/");
    settings.adServiceBase = QStringLiteral("https://ads.example.com/");
    settings.webManageBase = QStringLiteral("https://manage.example.com/");
    WebServicesStandIn services(settings);
    EXPECT_EQ(TrustedServiceBases(), (QStringList{settings.appServiceBase, settings.adServiceBase}));
}

// The predicate passed to CWebBridge is asked on every call. An unbound name or a false answer
// gives an invalid QVariant, and the bound function does not run at all, so `runs` stays at 1.
TEST(WebBridgeTest, FunctionsRunOnlyWhileThePageShownIsTrusted)
{
    bool trusted = true;
    int runs = 0;
    CWebBridge bridge([&] { return trusted; });
    bridge.Bind(QStringLiteral("next"), [&](const QVariantList& args) {
        ++runs;
        // The bound function returns its first argument plus one, so 41 gives 42.
        return QVariant(args.value(0).toInt() + 1);
    });
    EXPECT_EQ(bridge.call(QStringLiteral("next"), {41}), QVariant(42));
    EXPECT_FALSE(bridge.call(QStringLiteral("unbound"), {}).isValid());
    trusted = false;  // the page navigated elsewhere
    EXPECT_FALSE(bridge.call(QStringLiteral("next"), {1}).isValid());
    EXPECT_EQ(runs, 1);
}

// http, https, qrc and about:blank may load in any frame, while data and blob addresses load only
// in sub-frames. about:config, file, mailto, ftp and javascript addresses are refused everywhere.
TEST(WebPageTest, ViewsShowOnlyWebPagesAndOurOwn)
{
    const struct {
        const char* address;
        bool mainFrame, subFrame;
    } cases[] = {
        {"https://a.example/", true, true},    {"http://a.example/", true, true},
        {"qrc:/web/about.html", true, true},   {"about:blank", true, true},
        {"about:config", false, false},        {"file:///etc/passwd", false, false},
        {"data:text/html,x", false, true},     {"blob:https://a.example/1", false, true},
        {"mailto:a@b.example", false, false},  {"ftp://a.example/", false, false},
        {"javascript:alert(1)", false, false},
    };
    for (const auto& c : cases) {
        const QUrl url(QString::fromUtf8(c.address));
        EXPECT_EQ(CWebPage::IsAllowedAddress(url, true), c.mainFrame) << c.address;
        EXPECT_EQ(CWebPage::IsAllowedAddress(url, false), c.subFrame) << c.address;
    }
}

// Codes 0, 1, -2, -4 and -5 end the dialog with that same value. -1 ends it with 8 and -3 with 1.
// Codes 2, 8 and -6 are ignored.
TEST(WebDialogTest, CloseCodesEndTheDialogOnce)
{
    WebServicesStandIn services;
    const struct {
        int code;
        int result;  // 0 with ended = false: ignored
        bool ended;
    } cases[] = {
        {0, 0, true},  {1, 1, true},  {-2, -2, true}, {-4, -4, true}, {-5, -5, true},
        {-1, 8, true}, {-3, 1, true}, {2, 0, false},  {8, 0, false},  {-6, 0, false},
    };
    for (const auto& c : cases) {
        // A fresh dialog for each case, so an earlier ending cannot affect the next case.
        SDlgWke dialog(SDlgWke::kModeAbout, QStringLiteral("Norvale"), QString());
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.CloseWithCode(c.code);
        ASSERT_EQ(finished.count(), c.ended ? 1 : 0) << c.code;
        if (c.ended) {
            EXPECT_EQ(dialog.result(), c.result) << c.code;
        }
        // A later close() keeps the result of a dialog that has already ended. A dialog that has
        // not ended closes with kCodeCancel.
        dialog.close();
        EXPECT_EQ(dialog.result(), c.ended ? c.result : widgets::kCodeCancel)
            << "closing ends with 2, once; code " << c.code;
    }
}

// ErrorSide is 160 times the scale percent over 100, rounded half up. 133 gives 212.8, which
// rounds to 213, and 132.8 gives 212.48, which rounds to 212. 104.6875 gives exactly 167.5, which
// rounds up to 168.
TEST(WebDialogTest, TheErrorPanelIs160PixelsScaledAndRoundedHalfUp)
{
    const struct {
        qreal scale;
        int side;
    } cases[] = {{100, 160},   {125, 200}, {150, 240},   {175, 280},     {200, 320},
                 {112.5, 180}, {133, 213}, {132.8, 212}, {104.6875, 168}};
    for (const auto& c : cases)
        EXPECT_EQ(SDlgWke::ErrorSide(c.scale), c.side) << c.scale;
}

TEST(WebDialogTest, WithoutServicesThePagesComeWithTheProgram)
{
    // Default settings leave every service base empty, so each mode falls back to the page built
    // into the program.
    WebServicesStandIn services;
    const QUrl about = SDlgWke::AddressFor(SDlgWke::kModeAbout, QStringLiteral("Norvale"), QString());
    EXPECT_EQ(about.scheme(), QStringLiteral("qrc"));
    EXPECT_EQ(about.path(), QStringLiteral("/web/about.html"));
    const QUrlQuery query(about);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("name")), QStringLiteral("Norvale"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("version")), QLatin1String(shell::kVersionText));
    // The lang item is either zh or en, depending on the user's language.
    EXPECT_TRUE(QStringList({QStringLiteral("zh"), QStringLiteral("en")})
                    .contains(query.queryItemValue(QStringLiteral("lang"))));
    EXPECT_EQ(SDlgWke::AddressFor(SDlgWke::kModeFeedback, QStringLiteral("Norvale"), QString()).path(),
              QStringLiteral("/web/feedback.html"));
    // Mode 7 matches no mode and yields an empty address.
    EXPECT_TRUE(SDlgWke::AddressFor(7, QStringLiteral("Norvale"), QString()).isEmpty());
}

TEST(WebDialogTest, ConfiguredServicesGiveTheirSignedPages)
{
    online::ServiceSettings settings;
    settings.feedbackBase = QStringLiteral("https://fb.example.com/");
    settings.feedbackKey = QStringLiteral("k28");
    WebServicesStandIn services(settings);

    // With a base, the about page is the base plus Index/UserLogin/About. Its p parameter carries
    // JSON whose u_id comes from the services' UserId.
    const QUrl about =
        SDlgWke::AddressFor(SDlgWke::kModeAbout, QStringLiteral("Norvale"), QStringLiteral("https://app.example.com/"));
    EXPECT_EQ(about.toString(QUrl::RemoveQuery), QStringLiteral("https://app.example.com/Index/UserLogin/About"));
    EXPECT_EQ(QUrlQuery(about).queryItemValue(QStringLiteral("p"), QUrl::FullyDecoded),
              QStringLiteral(R"({"dev":"soui","theme":"default","u_id":"user-7"})"));

    const QString feedback =
        SDlgWke::AddressFor(SDlgWke::kModeFeedback, QStringLiteral("Norvale"), QString()).toString(QUrl::FullyEncoded);
    EXPECT_TRUE(feedback.startsWith(QStringLiteral("https://fb.example.com/QuestionAdvice/questionAdvice?p=")))
        << feedback.toStdString();
    EXPECT_TRUE(feedback.contains(QStringLiteral("isNothing"))) << "no session: isNothing";
    EXPECT_TRUE(feedback.endsWith(QStringLiteral("&k=k28&vip_type=gold%20%26%20co"))) << feedback.toStdString();

    // When SignedAddress yields nothing, the program's own qrc page is used instead.
    services.signing = false;  // the services cannot build the address: our own page instead
    EXPECT_EQ(
        SDlgWke::AddressFor(SDlgWke::kModeAbout, QStringLiteral("Norvale"), QStringLiteral("https://app.example.com/"))
            .scheme(),
        QStringLiteral("qrc"));
    services.signing = true;
    // Replacing the settings with a copy that lacks the feedback key sends feedback back to the
    // built-in page as well.
    online::ServiceSettings noKey = settings;
    noKey.feedbackKey.clear();
    online::SetServices(noKey);
    EXPECT_EQ(SDlgWke::AddressFor(SDlgWke::kModeFeedback, QStringLiteral("Norvale"), QString()).scheme(),
              QStringLiteral("qrc"));
}
