// The caption and bottom strips with the product services: the start-up steps, the offline
// notice, the menu commands, the update badge and the bottom buttons.
#include "Version.h"
#include "CEngineBridge.h"
#include "CNullProductServices.h"
#include "CUiRoot.h"
#include "UiTestSeams.h"
#include "EventLoop.h"
#include "GatedFactory.h"
#include "NetworkState.h"
#include "OpenAddress.h"
#include "ProductServices.h"
#include "SDlgTipChina.h"
#include "SMsgMain.h"
#include "SPartBottom.h"
#include "SPartCaption.h"
#include "ServiceSettings.h"
#include "UpdateOutcome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ui;

namespace {

// Tests set the public fields to choose what the services answer.
struct FakeServices : online::CNullProductServices {
    bool configured = false;
    QString latest;
    QString help;
    QString website;
    int fetched = 0;
    // Counts every fetch, then answers configured, so a test can check that the start-up fetched
    // only once.
    bool FetchServerConfig() override { return ++fetched, configured; }
    QString LatestVersion() override { return latest; }
    // Fixed at 366; the badge and offer tests compare their latest versions with it.
    QString CurrentVersion() override { return QStringLiteral("366"); }
    QString WebsiteAddress() override { return website; }
    // Only the key jcurl answers, with help; any other key gives an empty string.
    QString ConfigValue(const QString& key) override { return key == QLatin1String("jcurl") ? help : QString(); }
};

class CaptionBottomTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    GatedFactory factory;
    FakeServices services;
    FixedConnectivity connectivity;  // online unless a test says otherwise
    std::unique_ptr<CUiRoot> root;
    // The lines of each tip dialog, joined by newlines, in the order shown.
    QStringList shownTexts;
    // Addresses the program tried to open, recorded by the hook instead of being opened.
    QList<QUrl> opened;

    void SetUp() override
    {
        // Points the common application data at the temporary folder, so what the program stores
        // there goes away with the test.
        qputenv("NORVALE_COMMON_APPDATA", tmp.filePath(QStringLiteral("common")).toUtf8());
        online::SetProductServices(&services);
        // Empty settings: no update source unless a test calls UseUpdateSource.
        online::SetServices({});
        SetOpenAddressHook([this](const QUrl& url) { opened.append(url); });
        // No dialog really opens: tip dialogs are recorded and every dialog answers OK at once.
        widgets::SDlgBase::SetModalHook([this](widgets::SDlgBase& dialog) {
            if (auto* tip = qobject_cast<SDlgTipChina*>(&dialog))
                shownTexts.append(tip->Lines().join(u'\n'));
            return widgets::kCodeOk;
        });
    }
    // An https application service and a key to check releases with (the test programs read
    // the keys from the environment).
    static void UseUpdateSource()
    {
        online::ServiceSettings settings;
        settings.appServiceBase = QStringLiteral("https://app.example/");
        online::SetServices(settings);
        // A 32-byte key, Base64-encoded as the test programs expect it.
        qputenv("NORVALE_TEST_UPDATE_KEYS", QByteArray(32, '\x01').toBase64());
    }
    void TearDown() override
    {
        qunsetenv("NORVALE_TEST_UPDATE_KEYS");
        widgets::SDlgBase::SetModalHook(nullptr);
        SetOpenAddressHook(nullptr);
        root.reset();
        online::SetProductServices(nullptr);
        // Loads the service settings afresh, so the next test does not inherit this one's.
        online::SetServices(online::ServiceSettings::Load(QString()));
    }
    void Build()
    {
        // Each Build makes a new window, and so a new run; tests reset the old root before
        // building again.
        root = std::make_unique<CUiRoot>(factory, TestSeams(connectivity));
        root->Build();
    }
    QPushButton* BottomButton(const char* name) { return root->Window().Find<QPushButton>(name); }
};

}  // namespace

TEST_F(CaptionBottomTest, TheOfflineNoticeAppearsOncePerRunAndNeverWhenOnline)
{
    connectivity.answer = Connectivity::Online;
    Build();  // without the server configuration the start-up reports its steps done itself
    // The connectivity question is asked after start-up, so the test pumps events until it comes.
    ASSERT_TRUE(PumpUntil([&] { return connectivity.asked == 1; }));
    EXPECT_TRUE(shownTexts.isEmpty()) << "online: nothing shown";

    // Destroying the root ends the run, so the once-per-run notice may show again in the next one.
    root.reset();
    connectivity.answer = Connectivity::Offline;  // a new window, a new run
    Build();
    ASSERT_TRUE(PumpUntil([&] { return !shownTexts.isEmpty(); }));
    EXPECT_EQ(shownTexts, QStringList{QStringLiteral("网络异常，请检测网络连接情况。")});
    // Two more start-up signals in the same run must not bring the notice back.
    emit root->Bridge().startupStepsDone();
    emit root->Bridge().startupStepsDone();
    EXPECT_EQ(shownTexts.size(), 1) << "never twice in one run";
}

TEST_F(CaptionBottomTest, TheServerConfigurationLeadsThroughTheUpdateStepToTheStepsDone)
{
    services.configured = true;
    connectivity.answer = Connectivity::Offline;
    Build();
    // Checked before any pumping: the fetch happens inside Build.
    EXPECT_EQ(services.fetched, 1);
    // startupFinished runs the automatic update check (nothing offered), then startupStepsDone: the notice.
    ASSERT_TRUE(PumpUntil([&] { return !shownTexts.isEmpty(); }));
    EXPECT_EQ(shownTexts, QStringList{QStringLiteral("网络异常，请检测网络连接情况。")});
    // Nothing newer was offered, so the caption is not closing for an update.
    EXPECT_FALSE(root->Window().Caption()->ClosingForUpdate());
}

TEST_F(CaptionBottomTest, HelpOpensTheServicesPageElseTheSettingAndOnlyWebAddresses)
{
    struct Case {
        const char* fromServices;
        const char* fromSettings;
        // The services' page comes first, then the setting; nothing opens when both are empty, and
        // a file address is refused even with a web fallback.
        const char* opened;  // null: nothing opened
    } cases[] = {
        {"https://help.example/a", "https://fallback.example/", "https://help.example/a"},
        {"", "https://fallback.example/", "https://fallback.example/"},
        {"", "", nullptr},
        {"file:///etc/passwd", "https://fallback.example/", nullptr},
    };
    Build();
    for (const Case& c : cases) {
        opened.clear();
        services.help = QString::fromUtf8(c.fromServices);
        online::ServiceSettings settings;
        settings.helpPage = QString::fromUtf8(c.fromSettings);
        online::SetServices(settings);
        // true: the caption handled Help itself.
        EXPECT_TRUE(root->Window().Caption()->OnCommand(int(MenuCommand::Help)));
        const QList<QUrl> expected = c.opened ? QList<QUrl>{QUrl(QString::fromUtf8(c.opened))} : QList<QUrl>{};
        EXPECT_EQ(opened, expected) << c.fromServices;
    }
    EXPECT_FALSE(root->Window().Caption()->OnCommand(int(MenuCommand::Settings))) << "the window's command";
}

TEST_F(CaptionBottomTest, TheUpdateBadgeShowsOnlyForAVersionThatSortsAfterOursAsText)
{
    UseUpdateSource();
    const std::pair<const char*, bool> cases[] = {
        {"367", true}, {"366", false}, {"365", false}, {"1000", false}, {"", false}, {"37", true},
    };
    for (const auto& [latest, shown] : cases) {
        services.latest = QString::fromUtf8(latest);
        // Built anew for each case, because the badge is decided while the window is built.
        Build();
        EXPECT_EQ(BottomButton("btn_update")->isVisibleTo(&root->Window()), shown) << latest;
        root.reset();
    }
}

TEST_F(CaptionBottomTest, WithoutAnUpdateSourceANewerVersionShowsNoBadgeAndClosesNothing)
{
    services.latest = QStringLiteral("367");
    services.configured = true;  // the start-up runs the automatic check
    // An empty base and a plain http base are both no update source, even with a key present.
    for (const char* base : {"", "http://app.example/"}) {
        online::ServiceSettings settings;
        settings.appServiceBase = QString::fromUtf8(base);
        online::SetServices(settings);
        qputenv("NORVALE_TEST_UPDATE_KEYS", QByteArray(32, '\x01').toBase64());
        Build();
        EXPECT_FALSE(BottomButton("btn_update")->isVisibleTo(&root->Window())) << base;
        // The command is still handled (true), yet nothing offers or closes.
        EXPECT_TRUE(root->Window().Caption()->OnCommand(int(MenuCommand::CheckUpdate)));
        EXPECT_FALSE(root->Window().Caption()->ClosingForUpdate()) << base;
        root.reset();
    }
    UseUpdateSource();
    // The source is right now, but with the keys gone there is again no check.
    qunsetenv("NORVALE_TEST_UPDATE_KEYS");  // a build without keys
    Build();
    EXPECT_FALSE(BottomButton("btn_update")->isVisibleTo(&root->Window()));
    EXPECT_FALSE(root->Window().Caption()->ClosingForUpdate());
    EXPECT_FALSE(shownTexts.contains(QStringLiteral("检测到新版本，是否关闭软件并更新？")));
}

TEST_F(CaptionBottomTest, TheBottomStripShowsTheVersionAndLeadsOnlyWhereConfigured)
{
    Build();
    EXPECT_EQ(root->Window().Find<QLabel>("version")->text(),
              QStringLiteral("版本号：v") + QLatin1String(shell::kVersionText));
    // With no website address from the services, the web button stays hidden.
    EXPECT_FALSE(BottomButton("btn_web")->isVisibleTo(&root->Window())) << "no address: no button";
    EXPECT_EQ(BottomButton("btn_update")->property("skin").toString(), QStringLiteral("gs_btn_update"));
    root.reset();

    services.website = QStringLiteral("https://norvale.example/");
    Build();
    ASSERT_TRUE(BottomButton("btn_web")->isVisibleTo(&root->Window()));
    // The click goes through the address hook, so the address is recorded, not opened.
    BottomButton("btn_web")->click();
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://norvale.example/"))});

    // Empty skin names leave those buttons' skins as they were; only the update button changes.
    root->Window().Bottom()->SetSkins(QString(), QString(), QStringLiteral("gs_btn_update_black"));
    EXPECT_EQ(BottomButton("btn_update")->property("skin").toString(), QStringLiteral("gs_btn_update_black"));
    EXPECT_EQ(BottomButton("btn_web")->property("skin").toString(), QStringLiteral("gs_btn_web")) << "empty keeps";
}

TEST_F(CaptionBottomTest, TheLastUpdatesOutcomeIsShownBeforeAnyNewOffer)
{
    UseUpdateSource();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(online::UpdateOutcomePath()).path()));
    // A failed download of 367 from the last update, stored where the start-up looks for it.
    ASSERT_TRUE(online::WriteUpdateOutcome(
        {online::UpdateOutcome::Failure::Download, QStringLiteral("367"), QStringLiteral("stalled")}));
    services.configured = true;  // the start-up runs the automatic check
    services.latest = QStringLiteral("367");
    widgets::SDlgBase::SetModalHook([this](widgets::SDlgBase& dialog) {
        if (auto* tip = qobject_cast<SDlgTipChina*>(&dialog))
            shownTexts.append(tip->Lines().join(u'\n'));
        // Declines the offer, so the run goes on and both tips can be counted.
        return int(widgets::kCodeCancel);  // not now
    });
    Build();
    // Pumped because the start-up check runs after Build; the outcome tip must come first, then
    // the offer.
    ASSERT_TRUE(PumpUntil([&] { return shownTexts.size() == 2; }));
    EXPECT_EQ(shownTexts,
              (QStringList{QStringLiteral("更新未完成，当前版本保持不变：无法下载更新。"),
                           QStringLiteral("检测到新版本，是否关闭软件并更新？")}));
    // The stored outcome is removed once shown, so the next start shows it no more.
    EXPECT_FALSE(QFile::exists(online::UpdateOutcomePath())) << "shown once";
}

TEST_F(CaptionBottomTest, TheUpdateBadgeRunsTheMenusManualCheck)
{
    UseUpdateSource();
    services.latest = QStringLiteral("367");
    Build();
    widgets::SDlgBase::SetModalHook([this](widgets::SDlgBase& dialog) {
        if (auto* tip = qobject_cast<SDlgTipChina*>(&dialog))
            shownTexts.append(tip->Lines().join(u'\n'));
        return int(widgets::kCodeCancel);  // "取消": no update now
    });
    BottomButton("btn_update")->click();  // posts the menu's command 4 to the main window
    // The command is posted, so the offer appears only once events are pumped.
    ASSERT_TRUE(PumpUntil([&] { return !shownTexts.isEmpty(); }));
    EXPECT_EQ(shownTexts, QStringList{QStringLiteral("检测到新版本，是否关闭软件并更新？")});
    EXPECT_FALSE(root->Window().Caption()->ClosingForUpdate());

    // Latest now equals the current 366: the manual check says the program is up to date, within
    // the call and without pumping.
    services.latest = QStringLiteral("366");
    shownTexts.clear();
    EXPECT_TRUE(root->Window().Caption()->OnCommand(int(MenuCommand::CheckUpdate)));
    EXPECT_EQ(shownTexts, QStringList{QStringLiteral("当前已是最新版！")});
}
