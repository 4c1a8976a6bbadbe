// The advertisement module, its loader and the bridge: exports, the failure messages, clicks
// that reach the browser only for web addresses, and the status hand-over to the main window.
#include "CBLLAdvertiseUI.h"
#include "CUiRoot.h"
#include "UiTestSeams.h"
#include "EventLoop.h"
#include "GatedFactory.h"
#include "OpenAddress.h"
#include "SMsgMain.h"
#include "SPartBottom.h"
#include "WebServicesStandIn.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QWebEngineView>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <thread>

using namespace ui;

namespace {

// Records what the loader would have told the user.
struct FailureLog {
    QStringList messages;
    // The handler captures this, so the destructor clears it before the log goes away. Clearing it
    // also keeps one test's handler from seeing a later test's failures.
    FailureLog()
    {
        CBLLAdvertiseMgrLoader::SetFailureHandler([this](const QString& text) { messages.append(text); });
    }
    ~FailureLog() { CBLLAdvertiseMgrLoader::SetFailureHandler(nullptr); }
};

struct OpenedLog {
    QStringList addresses;
    // While this log lives, every address that would be opened is recorded as text instead; the
    // destructor removes the hook for the same reason as above.
    OpenedLog()
    {
        SetOpenAddressHook([this](const QUrl& url) { addresses.append(url.toString()); });
    }
    ~OpenedLog() { SetOpenAddressHook(nullptr); }
};

// A WM_COPYDATA of `size` bytes starting with `tag` and carrying `script` at byte 528.
std::optional<QString> Carried(uint32_t size, int32_t tag, const QString* script)
{
    // The buffer is at least the size of an AdScriptPacket even when size is smaller, so the
    // writes at offsets 0 and 528 stay inside it. data.size still reports the size under test.
    std::vector<unsigned char> bytes(std::max<size_t>(size, sizeof(AdScriptPacket)), 0);
    std::memcpy(bytes.data(), &tag, sizeof tag);
    // The pointer's own bytes are copied, not the text, so ScriptOf reads the script back through
    // that pointer.
    std::memcpy(bytes.data() + 528, &script, sizeof script);
    shell::CopyDataStruct data;
    data.size = size;
    data.data = bytes.data();
    return CBLLAdvertiseUI::ScriptOf(&data);
}

}  // namespace

TEST(AdvertiseLoaderTest, TheModuleBesideTheProgramHasAllFourExports)
{
    FailureLog failures;
    CBLLAdvertiseMgrLoader loader;
    // On failure, the message shows the path where the module was looked for.
    EXPECT_TRUE(loader.IsLoaded()) << CBLLAdvertiseMgrLoader::DefaultPath().toStdString();
    EXPECT_TRUE(failures.messages.isEmpty());
    // The export is checked before it is called, so a missing one fails the test instead of
    // crashing it.
    ASSERT_TRUE(loader.getManager_);
    EXPECT_NE(loader.getManager_(), nullptr);
    EXPECT_NE(loader.getManager2_(), nullptr);
}

TEST(AdvertiseLoaderTest, AMissingModuleOrExportIsReportedAsAnIncompleteInstallation)
{
    FailureLog failures;
    QTemporaryDir empty;
    // Each failed load adds one message: first for a file that is not there, then for a real
    // library without the exports, in that order.
    CBLLAdvertiseMgrLoader missing(empty.filePath(QStringLiteral("libadv.so")));
    EXPECT_FALSE(missing.IsLoaded());
    // A real library without the exports: the product-services component beside the program.
    CBLLAdvertiseMgrLoader wrong(QCoreApplication::applicationDirPath() +
                                 QStringLiteral("/libNorvaleProductServices.so"));
    EXPECT_FALSE(wrong.IsLoaded());
    EXPECT_EQ(failures.messages,
              (QStringList{QStringLiteral("error:can't load adv,please reinstall"),
                           QStringLiteral("error:can't get adv function,,please reinstall")}));
}

// Only a size of exactly 536, the tag 20002 and a non-null script pointer together yield a script.
// A null struct, and one whose data was never set, give nothing.
TEST(AdvertiseBridgeTest, ACopyDataCarriesTheScriptOnlyWhenItIsExactly536BytesTaggedWith20002)
{
    const QString script = QStringLiteral("adStatus(\"x\")");
    EXPECT_EQ(Carried(536, 20002, &script), script);
    EXPECT_EQ(Carried(535, 20002, &script), std::nullopt);
    EXPECT_EQ(Carried(537, 20002, &script), std::nullopt);
    EXPECT_EQ(Carried(536, 20001, &script), std::nullopt);
    EXPECT_EQ(Carried(536, 0, &script), std::nullopt);
    EXPECT_EQ(Carried(536, 20002, nullptr), std::nullopt);
    EXPECT_EQ(CBLLAdvertiseUI::ScriptOf(nullptr), std::nullopt);
    shell::CopyDataStruct noData;
    noData.size = 536;
    EXPECT_EQ(CBLLAdvertiseUI::ScriptOf(&noData), std::nullopt);
}

TEST(AdvertiseBridgeTest, StatusTextsStayInsideTheScriptString)
{
    EXPECT_EQ(CBLLAdvertiseUI::StatusScript(QStringLiteral("ready")), QStringLiteral("adStatus(\"ready\")"));
    EXPECT_EQ(CBLLAdvertiseUI::StatusScript(QStringLiteral("a'); close('\"\\\n")),
              QStringLiteral(R"(adStatus("a'); close('\"\\\n"))"));
}

TEST(AdvertiseBridgeTest, ClicksOpenWebAddressesAndTheStatusReachesTheMainWindowOnItsThread)
{
    FailureLog failures;
    OpenedLog opened;
    QStringList delivered;
    std::vector<Qt::HANDLE> threads;
    CBLLAdvertiseUI bridge(std::make_unique<CBLLAdvertiseMgrLoader>());
    // Only the second target is given, the one that receives copy data. It records the carried
    // script and the thread it ran on.
    bridge.SetTargets(
        nullptr,
        [&](const shell::CopyDataStruct& data) -> intptr_t {
            if (auto script = CBLLAdvertiseUI::ScriptOf(&data))
                delivered.append(*script);
            threads.push_back(QThread::currentThreadId());
            return 1;
        },
        nullptr);
    CBLLAdvertiseMgrLoader loader;  // the same module: its manager is the bridge's
    adv::IBLLAdvertiseMgr* manager = loader.getManager_();

    // Only the https address is opened; the file, javascript and empty addresses are refused. The
    // one opened click hands a single "opened" status to the main window.
    manager->Click("https://ads.example.com/offer?id=1", "", "");
    manager->Click("file:///etc/passwd", "", "");
    manager->Click("javascript:alert(1)", "", "");
    manager->Click("", "", "");
    EXPECT_EQ(opened.addresses, QStringList{QStringLiteral("https://ads.example.com/offer?id=1")});
    EXPECT_EQ(delivered, QStringList{QStringLiteral("adStatus(\"opened\")")});

    // A status from another thread travels as a value and is handed over on the UI thread.
    std::thread worker([&] { bridge.adStatus("from worker"); });
    worker.join();
    // The status is queued for this thread, so the event loop has to run before it arrives.
    ASSERT_TRUE(PumpUntil([&] { return delivered.size() == 2; }));
    EXPECT_EQ(delivered[1], QStringLiteral("adStatus(\"from worker\")"));
    EXPECT_EQ(threads[1], QThread::currentThreadId());
    EXPECT_TRUE(failures.messages.isEmpty());
}

// Once the bridge is destroyed, a click on the shared manager neither opens the address nor
// reaches the old copy-data target.
TEST(AdvertiseBridgeTest, TheBridgeLeavesTheManagerWhenDestroyed)
{
    OpenedLog opened;
    int delivered = 0;
    CBLLAdvertiseMgrLoader loader;
    {
        CBLLAdvertiseUI bridge(std::make_unique<CBLLAdvertiseMgrLoader>());
        bridge.SetTargets(
            nullptr, [&](const shell::CopyDataStruct&) -> intptr_t { return ++delivered; }, nullptr);
    }
    loader.getManager_()->Click("https://ads.example.com/", "", "");
    EXPECT_TRUE(opened.addresses.isEmpty());
    EXPECT_EQ(delivered, 0);
}

// Each round lacks one of the two: ads off while a service address is given, or ads on with no
// service address set. Either way the bottom bar has no ad view and the ui_ad area stays hidden.
TEST(AdvertiseStripTest, WithoutAdsOrAnAdvertisementServiceTheAreaStaysEmptyAndHidden)
{
    for (const bool adsOn : {false, true}) {
        online::ServiceSettings settings;
        if (!adsOn)
            settings.adServiceBase = QStringLiteral("https://ads.example.com/");
        WebServicesStandIn services(settings);
        services.ads = adsOn;
        GatedFactory factory;
        CUiRoot root(factory, TestSeams());
        root.Build();
        EXPECT_EQ(root.Window().Bottom()->AdView(), nullptr) << adsOn;
        EXPECT_TRUE(root.Window().Find<QWidget>("ui_ad")->isHidden()) << adsOn;
        EXPECT_EQ(root.Window().findChild<QWebEngineView*>(), nullptr) << "no web engine is started";
    }
}

// Subject and body are percent-encoded, so the "?" and "&cc=" inside the body stay part of its
// value and add no query item.
TEST(OpenMailTest, MailGoesOnlyToAPlainAddressWithTheTextEncoded)
{
    OpenedLog opened;
    EXPECT_TRUE(OpenMailAddress(QStringLiteral("support@norvale.example"), QStringLiteral("A & B"),
                                QStringLiteral("line 1\nline 2?x=1&cc=evil@x.example")));
    ASSERT_EQ(opened.addresses.size(), 1);
    const QUrl mail(opened.addresses[0]);
    EXPECT_EQ(mail.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(mail.path(), QStringLiteral("support@norvale.example"));
    const QUrlQuery query(mail);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), QStringLiteral("A & B"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
              QStringLiteral("line 1\nline 2?x=1&cc=evil@x.example"));
    EXPECT_FALSE(query.hasQueryItem(QStringLiteral("cc")));

    // Anything but one plain address with a dotted domain is refused, including names, lists,
    // extra query parts and other schemes. A refused call opens nothing, so the count stays at
    // one.
    for (const char* bad : {"", "support", "a@b", "a@b.example?cc=c@d.example", "Name <a@b.example>",
                            "a@b.example,c@d.example", "file:///etc/passwd"})
        EXPECT_FALSE(OpenMailAddress(QString::fromUtf8(bad), QString(), QString())) << bad;
    EXPECT_EQ(opened.addresses.size(), 1);
}
