/*
 * Tests the product-services component loaded from the program folder against a config.ini written
 * in its data folder, along with the usage reports appended to statistics.jsonl beside it. Each
 * fixture test starts from an empty data folder and installs the config template as UTF-16 text.
 * It then edits single keys in the [ProductServices] or [Services] section through CFileIni and
 * checks what the component answers. The component's answers change right after each write, so it
 * reads the file's current contents on every call. Reporting tests read the appended JSON lines
 * back and compare them with the events the usage-report functions build.
 */
#include "AppFolders.h"
#include "CFileIni.h"
#include "CImgParam.h"
#include "CImgTaskResult.h"
#include "ProductServices.h"
#include "QtPrint.h"
#include "ServiceSettings.h"
#include "UsageReport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QUrl>
#include <gtest/gtest.h>

using namespace online;

namespace {

// The real component from the program folder, with a config.ini the test writes.
class ProductServicesComponent : public ::testing::Test {
protected:
    // An assertion failure here is fatal, so the test body does not run without a loaded component
    // and a fresh data folder.
    void SetUp() override
    {
        ASSERT_TRUE(ProductServicesLoaded()) << "the component must be built beside the tests";
        folder = shell::AppFolders::ProgramDataFolder();
        ASSERT_FALSE(folder.isEmpty());
        // Removing the folder first matters: a config.ini or statistics.jsonl left by an earlier
        // test would change the defaults and line counts the tests check.
        QDir(folder).removeRecursively();
        ASSERT_TRUE(shell::AppFolders::EnsureFolder(folder));
        configPath = folder + QStringLiteral("/config.ini");
        statisticsPath = folder + QStringLiteral("/statistics.jsonl");
    }
    // Removes the folder again so that no config or statistics state is left for later tests.
    void TearDown() override { QDir(folder).removeRecursively(); }

    // What the installer (and make run) does with the template: the same text in UTF-16 LE with
    // a byte-order mark.
    void InstallTemplate()
    {
        QFile source(QStringLiteral(NORVALE_CONFIG_TEMPLATE));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << NORVALE_CONFIG_TEMPLATE;
        // The template is read as UTF-8 and written back as the BOM followed by the string's
        // UTF-16 code units; size() counts code units, so the byte count is twice it.
        const QString text = QString::fromUtf8(source.readAll());
        QFile config(configPath);
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write("\xFF\xFE");
        config.write(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    }
    // Writes one key through the same INI code the program uses, keeping the file in UTF-16. A
    // failed write records a fatal failure but returns only from this helper.
    void Set(const QString& key, const QString& value)
    {
        shell::CFileIni ini;
        ini.Bind(configPath);
        ini.SetSection(QStringLiteral("ProductServices"));
        ASSERT_TRUE(ini.WriteText(key, value));
    }
    // Returns an empty list when the file does not exist. The file's final newline would otherwise
    // leave an empty last element, so that element is dropped.
    QList<QByteArray> StatisticsLines() const
    {
        QFile file(statisticsPath);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> lines = file.readAll().split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    // Gives the conversion event a source of a known size. EXPECT is used instead of ASSERT
    // because gtest's fatal assertions only work in functions returning void.
    QString MakeSource(qint64 size)
    {
        const QString path = folder + QStringLiteral("/source.webp");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
        return path;
    }

    // Bound to the component's services when the fixture is constructed; every test reaches the
    // component through this reference.
    IProductServices& services = ProductServices();
    QString folder;
    QString configPath;
    QString statisticsPath;
};

// Builds a successful conversion result with just the source path and the converted code set.
engine::CImgTaskResult Converted(const QString& source)
{
    engine::CImgTaskResult result;
    result.sourcePath = source;
    result.code = engine::kConverted;
    return result;
}

}  // namespace

TEST_F(ProductServicesComponent, TemplateDefaultsConfigureNothing)
{
    // With no config.ini the fetch fails, yet the switch still reads "0" and the latest version
    // "366". These answers therefore come from the component, not from a file.
    EXPECT_FALSE(services.FetchServerConfig()) << "no config.ini yet";
    EXPECT_EQ(services.ReportSwitch(), QStringLiteral("0"));
    EXPECT_EQ(services.LatestVersion(), QStringLiteral("366"));

    InstallTemplate();

    // With the template installed the fetch succeeds and the answers match the built-in ones:
    // reporting off, no ads, no website, no help address and no sign key.
    EXPECT_TRUE(services.FetchServerConfig());
    EXPECT_EQ(services.ReportSwitch(), QStringLiteral("0"));
    EXPECT_EQ(services.LatestVersion(), QStringLiteral("366"));
    EXPECT_EQ(services.CurrentVersion(), QStringLiteral("366"));
    EXPECT_FALSE(services.AdsEnabled());
    EXPECT_EQ(services.WebsiteAddress(), QString());
    EXPECT_EQ(services.ConfigValue(QStringLiteral("jcurl")), QString());
    EXPECT_EQ(services.ConfigValue(QStringLiteral("ForceUpdate")), QStringLiteral("0"));
    EXPECT_EQ(services.SignedAddress(QStringLiteral("{\"a\":\"1\"}"), QStringLiteral("about"),
                                     QStringLiteral("https://svc.example")),
              QString())
        << "no key, no signed address";
    // A session id is produced even when the template configures nothing.
    EXPECT_FALSE(services.SessionId().isEmpty());
}

TEST_F(ProductServicesComponent, SettingsAreReadAsWritten)
{
    InstallTemplate();
    Set(QStringLiteral("LatestVersion"), QStringLiteral("367"));
    Set(QStringLiteral("Ads"), QStringLiteral("1"));
    // A value outside Latin-1 checks that the UTF-16 file keeps such characters through a write
    // and a read.
    Set(QStringLiteral("Website"), QStringLiteral("https://norvale.example/站点"));
    Set(QStringLiteral("jcurl"), QStringLiteral("https://norvale.example/help"));
    EXPECT_EQ(services.LatestVersion(), QStringLiteral("367"));
    EXPECT_TRUE(services.AdsEnabled());
    EXPECT_EQ(services.WebsiteAddress(), QStringLiteral("https://norvale.example/站点"));
    EXPECT_EQ(services.ConfigValue(QStringLiteral("jcurl")), QStringLiteral("https://norvale.example/help"));
}

TEST_F(ProductServicesComponent, ServiceAddressesAreSettingsThatStartEmpty)
{
    InstallTemplate();
    // The template leaves the service address and feedback key empty, and the crash-log address
    // falls back to DefaultCrashLogUrl().
    const ServiceSettings defaults = ServiceSettings::Load(configPath);
    EXPECT_EQ(defaults.appServiceBase, QString());
    EXPECT_EQ(defaults.feedbackKey, QString());
    EXPECT_EQ(defaults.crashLogUrl, DefaultCrashLogUrl());

    shell::CFileIni ini;
    ini.Bind(configPath);
    ini.SetSection(QStringLiteral("Services"));
    // The surrounding spaces are there on purpose: Load trims them, as the expectation below
    // shows.
    ASSERT_TRUE(ini.WriteText(QStringLiteral("AppServiceBase"), QStringLiteral(" https://svc.example/ ")));
    ASSERT_TRUE(ini.WriteText(QStringLiteral("CrashLogUrl"), QStringLiteral("https://log.example/DoLoadLog.php")));
    const ServiceSettings set = ServiceSettings::Load(configPath);
    EXPECT_EQ(set.appServiceBase, QStringLiteral("https://svc.example/"));
    EXPECT_EQ(set.crashLogUrl, QStringLiteral("https://log.example/DoLoadLog.php"));
    // A missing file gives default settings and, as the next check shows, is not created by
    // reading.
    EXPECT_EQ(ServiceSettings::Load(folder + QStringLiteral("/missing.ini")).appServiceBase, QString());
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/missing.ini"))) << "reading creates nothing";
}

TEST(ServiceAddress, OnlyHttpAndHttpsWithAHostAreWebAddresses)
{
    // True only for an http or https scheme with a host. The triple-slash case fails for lacking a
    // host, and the empty and relative strings fail for lacking a scheme.
    const std::pair<const char*, bool> cases[] = {
        {"https://norvale.example/a?b=1", true}, {"http://127.0.0.1:8080/", true}, {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},          {"https:///nohost", false},       {"", false},
        {"ftp://norvale.example/", false},       {"/relative/path", false},
    };
    for (const auto& [address, web] : cases)
        EXPECT_EQ(IsWebAddress(QString::fromUtf8(address)), web) << address;
}

TEST_F(ProductServicesComponent, ConvertingAFileAppendsOneLineOnlyWhenTheSwitchIsOne)
{
    InstallTemplate();
    const QString source = MakeSource(3000);
    engine::CImgParam settings;
    settings.format = QStringLiteral("WEBP");
    settings.dpi = 72;

    // Each of these values is something other than exactly "1", so none of these conversions may
    // create the statistics file.
    for (const char* value : {"0", "", "true", "yes", "2"}) {
        Set(QStringLiteral("Report"), QString::fromLatin1(value));
        ReportConversion(Converted(source), settings);
    }
    EXPECT_FALSE(QFile::exists(statisticsPath));

    Set(QStringLiteral("Report"), QStringLiteral("1"));
    ReportConversion(Converted(source), settings);
    const auto lines = StatisticsLines();
    ASSERT_EQ(lines.size(), 1);
    // The stored line must be byte for byte what ConversionEvent serializes for the same result
    // and settings.
    EXPECT_EQ(lines[0].toStdString(), ConversionEvent(Converted(source), settings).serialize());
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(lines[0], &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    // QJsonObject::keys() comes back sorted, so this checks only which top-level keys exist. Their
    // order in the text is checked next.
    EXPECT_EQ(document.object().keys(),
              (QStringList{QStringLiteral("button"), QStringLiteral("ext_data"), QStringLiteral("type"),
                           QStringLiteral("window")}));
    // button must sit at index 1, right after the opening brace. lastIndexOf picks the last
    // occurrences of type and window, which are the outer keys after ext_data.
    const qsizetype button = lines[0].indexOf("\"button\""), ext = lines[0].indexOf("\"ext_data\""),
                    type = lines[0].lastIndexOf("\"type\""), window = lines[0].lastIndexOf("\"window\"");
    EXPECT_TRUE(button == 1 && button < ext && ext < type && type < window) << lines[0].toStdString();
    EXPECT_EQ(document["ext_data"]["transfer_picture_parameter"]["dpi"].toString(), QStringLiteral("72dpi"));
    // 3000 / 1024 = 2.9297, shown as 2.92KB, so the size is cut to two decimals, not rounded.
    EXPECT_EQ(document["ext_data"]["import_picture_parameter"]["size"].toString(), QStringLiteral("2.92KB"));

    // A failed page load goes into the same file as a second line, after the conversion line.
    ReportWebLoadFail(QStringLiteral("https://norvale.example/about"));
    ASSERT_EQ(StatisticsLines().size(), 2);
    EXPECT_EQ(StatisticsLines()[1].toStdString(),
              WebLoadFailEvent(QStringLiteral("https://norvale.example/about")).serialize());
}

TEST_F(ProductServicesComponent, TheStatisticsFileTakesOnlyJsonObjectsAndIsRotatedAt10MB)
{
    InstallTemplate();
    Set(QStringLiteral("Report"), QStringLiteral("1"));
    // Text that is not JSON, and JSON that is an array, is dropped without creating the file.
    services.SendStatEvent(QStringLiteral("1"), QStringLiteral("not json"));
    services.SendStatEvent(QStringLiteral("1"), QStringLiteral("[1,2]"));
    EXPECT_FALSE(QFile::exists(statisticsPath));
    // A pretty-printed object is stored compactly on a single line.
    services.SendStatEvent(QStringLiteral("1"), QStringLiteral("{\n\"a\": \"b\"\n}"));
    EXPECT_EQ(StatisticsLines(), QList<QByteArray>{QByteArray("{\"a\":\"b\"}")});

    {
        // Overwrites the file with 10239 lines of 1024 bytes (10 MiB minus 1024) plus 1020 bytes
        // with no newline. The inner scope closes the file so its bytes are on disk before the
        // component appends.
        QFile big(statisticsPath);
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        const QByteArray line = QByteArray(1023, 'x') + '\n';
        for (int i = 0; i < 10 * 1024 - 1; ++i)
            big.write(line);
        big.write(QByteArray(1020, 'y'));  // 4 bytes short of 10 MiB
    }
    services.SendStatEvent(QStringLiteral("1"), QStringLiteral("{}"));  // 3 bytes: still fits
    EXPECT_EQ(QFileInfo(statisticsPath).size(), 10 * 1024 * 1024 - 1);
    // This line is 10 bytes with its newline and would take the file past 10 MiB. The full file
    // therefore ends up as statistics.jsonl.1 at its unchanged size, and the new line starts a
    // fresh file.
    services.SendStatEvent(QStringLiteral("3"), QStringLiteral("{\"k\":\"v\"}"));
    EXPECT_EQ(QFileInfo(statisticsPath + QStringLiteral(".1")).size(), 10 * 1024 * 1024 - 1);
    EXPECT_EQ(StatisticsLines(), QList<QByteArray>{QByteArray("{\"k\":\"v\"}")});
}

TEST_F(ProductServicesComponent, SignedAddressesUseTheConfiguredKey)
{
    InstallTemplate();
    Set(QStringLiteral("SignKey"), QStringLiteral("test-key"));
    const QString params = QStringLiteral("{\"uid\":\"a b&c\",\"app\":\"norvale\",\"n\":3}");
    // Expected query: keys sorted (app, n, uid), the number rendered as 3, and the space and
    // ampersand in uid percent-encoded.
    const QString query = QStringLiteral("app=norvale&n=3&uid=a%20b%26c");
    // Reference signature: the hex HMAC-SHA256, under the given key, of the path with a leading
    // slash, a question mark and the query.
    const auto hmac = [&](const QByteArray& key) {
        return QString::fromLatin1(
            QMessageAuthenticationCode::hash(("/pages/about?" + query).toUtf8(), key, QCryptographicHash::Sha256)
                .toHex());
    };
    // The base's trailing slash and the path without a leading slash join with exactly one slash,
    // and sign is appended as the last parameter.
    EXPECT_EQ(services.SignedAddress(params, QStringLiteral("pages/about"), QStringLiteral("https://svc.example/")),
              QStringLiteral("https://svc.example/pages/about?") + query + QStringLiteral("&sign=") + hmac("test-key"));
    // KeyedAddress takes the key as an argument. A path with a leading slash and a base without a
    // trailing slash give the same address shape.
    EXPECT_EQ(services.KeyedAddress(params, QStringLiteral("/pages/about"), QStringLiteral("https://svc.example"),
                                    QStringLiteral("other")),
              QStringLiteral("https://svc.example/pages/about?") + query + QStringLiteral("&sign=") + hmac("other"));
    // An empty key gives an empty address.
    EXPECT_EQ(services.KeyedAddress(params, QStringLiteral("x"), QStringLiteral("https://svc.example"), QString()),
              QString());
    // Paths as the program gives them end in "?", or carry a query of their own: one separator.
    const auto signedFor = [&](const char* path) {
        return services.SignedAddress(params, QString::fromLatin1(path), QStringLiteral("https://svc.example/"));
    };
    for (const char* path : {"Index/UserLogin/About?", "QuestionAdvice/questionAdvice?", "Index/Ad/newClientAd?"}) {
        const QString address = signedFor(path);
        EXPECT_FALSE(address.contains(QStringLiteral("??"))) << address.toStdString();
        // The first query parameter must be the app one, so nothing stands between the path's own
        // question mark and the signed parameters.
        EXPECT_EQ(QUrl(address).query().section(u'&', 0, 0), QStringLiteral("app=norvale")) << address.toStdString();
    }
    // A trailing question mark on the path makes no difference to the result.
    EXPECT_EQ(signedFor("pages/about?"), signedFor("pages/about"));
    // A path with its own query keeps that query first and joins the signed parameters to it with
    // an ampersand.
    const QString withQuery = signedFor("pages/about?lang=zh");
    EXPECT_TRUE(withQuery.startsWith(QStringLiteral("https://svc.example/pages/about?lang=zh&app=norvale&")))
        << withQuery.toStdString();
    // Parameters that are not valid JSON give an empty address.
    EXPECT_EQ(
        services.SignedAddress(QStringLiteral("{broken"), QStringLiteral("x"), QStringLiteral("https://svc.example")),
        QString());
}
