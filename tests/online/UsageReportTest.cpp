/*
 * Tests how usage reports are built and handed over. For each fixture test a recording
 * product-services object is installed, conversions and page-load failures are reported, and the
 * channel and JSON text it receives are checked byte for byte. The file also checks the JSON
 * document type and byte-size formatting the reports use. It checks that only a switch of exactly
 * "1" turns reporting on, and that a component that cannot be loaded gives empty answers.
 */
#include "CImgParam.h"
#include "CImgTaskResult.h"
#include "CNullProductServices.h"
#include "ProductServices.h"
#include "QtPrint.h"
#include "UsageReport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace online;

namespace {

// Product services whose report switch the test sets; records the events handed over.
class RecordingServices : public CNullProductServices {
public:
    bool FetchServerConfig() override { return true; }
    QString ReportSwitch() override { return reportSwitch; }
    // Keeps each event's channel and JSON in arrival order instead of sending them.
    void SendStatEvent(const QString& channel, const QString& json) override { events.push_back({channel, json}); }

    // Starts at "1", so reporting is on unless a test changes it.
    QString reportSwitch = QStringLiteral("1");
    std::vector<std::pair<QString, QString>> events;
};

class UsageReport : public ::testing::Test {
protected:
    // Installs the member services for each test and removes them afterwards, so no later test
    // reaches this object once the fixture is destroyed.
    void SetUp() override { SetProductServices(&services); }
    void TearDown() override { SetProductServices(nullptr); }

    // The temporary folder removes these files when the fixture goes away. EXPECT is used because
    // the helper returns a value.
    QString MakeFile(const QString& name, qint64 size)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
        return path;
    }

    RecordingServices services;
    QTemporaryDir dir;
};

// Also sets an output path, the source path with .out appended, which no test creates.
engine::CImgTaskResult Converted(const QString& source)
{
    engine::CImgTaskResult result;
    result.sourcePath = source;
    result.outputPath = source + QStringLiteral(".out");
    result.code = engine::kConverted;
    return result;
}

}  // namespace

TEST(JsonDocument, CompactUtf8WithMembersInByteOrder)
{
    CjJsonCpp inner;
    inner.setStrMember(QStringLiteral("z"), QStringLiteral("中文 \"q\"\n"));
    CjJsonCpp doc;
    doc.setStrMember(QStringLiteral("b"), QStringLiteral("2"));
    doc.setStrMember(QStringLiteral("B"), QStringLiteral("1"));
    doc.setObjMember(QStringLiteral("a"), inner);
    doc.appendStrArrayMember(QStringLiteral("list"), QStringLiteral("x"));
    doc.appendStrArrayMember(QStringLiteral("list"), QStringLiteral("y"));
    doc.setObjArrayMember(QStringLiteral("objs"), {inner, CjJsonCpp()});
    // Merging overwrites b with 3 and adds c with an empty value.
    doc.mergeStrMembers({{QStringLiteral("b"), QStringLiteral("3")}, {QStringLiteral("c"), QString()}});
    // strMember returns a writable member and creates d empty, so += leaves it as D.
    doc.strMember(QStringLiteral("d")) += QStringLiteral("D");

    // Members come out sorted by bytes, so uppercase B precedes a. Non-ASCII text stays raw UTF-8
    // while quotes and the newline are escaped, and the empty object in objs prints as {}.
    EXPECT_EQ(doc.serialize(),
              "{\"B\":\"1\",\"a\":{\"z\":\"中文 \\\"q\\\"\\n\"},\"b\":\"3\",\"c\":\"\",\"d\":\"D\","
              "\"list\":[\"x\",\"y\"],\"objs\":[{\"z\":\"中文 \\\"q\\\"\\n\"},{}]}");
    EXPECT_EQ(doc.serializeWide(), QString::fromStdString(doc.serialize()));
    EXPECT_EQ(CjJsonCpp().serialize(), "{}");
}

TEST(JsonDocument, FormatByteSize)
{
    // Units step by 1024 up to GB, the largest unit, with two decimals cut rather than rounded:
    // 1048575 / 1024 = 1023.999 shows as 1023.99KB. Negative sizes show as 0.00B.
    const struct {
        int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0.00B"},           {1000, "1000.00B"},    {1023, "1023.00B"},
        {1024, "1.00KB"},       {1536, "1.50KB"},      {1572864, "1.50MB"},
        {1048575, "1023.99KB"}, {3LL << 30, "3.00GB"}, {5000LL << 30, "5000.00GB"},
        {-5, "0.00B"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatByteSize(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
}

TEST_F(UsageReport, ConversionEventByteForByte)
{
    const QString source = MakeFile(QStringLiteral("photo.JPG"), 1536);
    engine::CImgParam settings;
    settings.format = QStringLiteral("PNG");
    settings.resolution = 50;
    settings.quality = 80;
    settings.dpi = 300;

    // The event goes out on channel "1". The settings give the transfer parameters: format
    // lowercased, ratio and quality as percentages, dpi with a dpi suffix. Result "1" marks the
    // converted code.
    ReportConversion(Converted(source), settings);
    ASSERT_EQ(services.events.size(), 1u);
    EXPECT_EQ(services.events[0].first, QStringLiteral("1"));
    EXPECT_EQ(services.events[0].second.toStdString(),
              "{\"button\":\"\",\"ext_data\":{\"export_picture_parameter\":{\"format\":\"jpg\",\"size\":\"1.50KB\"},"
              "\"function_module\":\"picture_transfer\",\"import_picture_parameter\":{\"format\":\"jpg\",\"size\":"
              "\"1.50KB\"},\"result\":\"1\",\"transfer_picture_parameter\":{\"dpi\":\"300dpi\",\"format\":\"png\","
              "\"quality\":\"80%\",\"ratio\":\"50%\"}},\"type\":\"process\",\"window\":\"\"}");
}

TEST_F(UsageReport, ConversionEventDetails)
{
    engine::CImgParam settings;
    // A dpi of -1 is reported as the fixed text checked below instead of a number.
    settings.dpi = -1;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("dir.old")));
    const struct {
        QString source;
        const char* format;
        const char* size;
    } cases[] = {
        {MakeFile(QStringLiteral("dir.old/file"), 2048), "", "2.00KB"},
        {MakeFile(QStringLiteral("a.b.TIFF"), 10), "tiff", "10.00B"},
        {dir.filePath(QStringLiteral("gone.png")), "png", "0.00B"},
    };
    // The format is the lowercased last suffix of the file name, empty when the name has none even
    // if its folder does. A missing file reports 0.00B but still takes its format from the name.
    for (const auto& c : cases) {
        const CCodeData event = ConversionEvent(Converted(c.source), settings);
        const std::string text = event.serialize();
        const std::string params = std::string("{\"format\":\"") + c.format + "\",\"size\":\"" + c.size + "\"}";
        EXPECT_NE(text.find("\"import_picture_parameter\":" + params), std::string::npos) << text;
        EXPECT_NE(text.find("\"dpi\":\"不修改\""), std::string::npos) << text;
        // Default settings report jpg, 100% quality and 100% ratio.
        EXPECT_NE(text.find("\"format\":\"jpg\",\"quality\":\"100%\",\"ratio\":\"100%\""), std::string::npos) << text;
    }
    engine::CImgTaskResult failed = Converted(cases[1].source);
    failed.code = engine::kConversionFailed;
    // A failed conversion code reports result "0".
    EXPECT_NE(ConversionEvent(failed, settings).serialize().find("\"result\":\"0\""), std::string::npos);
}

TEST_F(UsageReport, WebLoadFailEventByteForByte)
{
    ReportWebLoadFail(QStringLiteral("https://example.org/关于?x=1"));
    ASSERT_EQ(services.events.size(), 1u);
    EXPECT_EQ(services.events[0].first, QStringLiteral("3"));
    // The page address is sent on channel "3" as Base64 of its UTF-8 bytes.
    const QByteArray base64 = QStringLiteral("https://example.org/关于?x=1").toUtf8().toBase64();
    EXPECT_EQ(services.events[0].second.toStdString(),
              "{\"button\":\"\",\"ext_data\":{\"describe\":\"load_web_page_fail\",\"url\":\"" + base64.toStdString() +
                  "\"},\"type\":\"process\",\"window\":\"\"}");
}

TEST_F(UsageReport, NothingIsBuiltUnlessTheSwitchIsExactlyOne)
{
    const QString source = MakeFile(QStringLiteral("a.png"), 1);
    // Near misses such as a trailing space or a leading zero also keep reporting off, so no event
    // is built or recorded.
    for (const char* value : {"0", "", "true", "1 ", "01", "yes"}) {
        services.reportSwitch = QString::fromLatin1(value);
        EXPECT_FALSE(IsReportingOn()) << value;
        ReportConversion(Converted(source), engine::CImgParam());
        ReportWebLoadFail(QStringLiteral("http://x/"));
    }
    EXPECT_TRUE(services.events.empty());
    services.reportSwitch = QStringLiteral("1");
    EXPECT_TRUE(IsReportingOn());
}

TEST(ProductServicesLoader, AMissingComponentGivesEmptyAnswers)
{
    // A library that cannot be loaded gives a null pointer. The null services then answer with
    // empty strings and false.
    EXPECT_EQ(LoadProductServices(QStringLiteral("/nonexistent/libNorvaleProductServices.so")), nullptr);
    IProductServices& none = NullProductServices();
    EXPECT_EQ(none.ReportSwitch(), QString());
    EXPECT_EQ(none.LatestVersion(), QString());
    EXPECT_EQ(none.ConfigValue(QStringLiteral("jcurl")), QString());
    EXPECT_FALSE(none.AdsEnabled());
    EXPECT_FALSE(none.FetchServerConfig());
    // With the null services installed the switch reads empty, so reporting stays off and the
    // failure report sends nothing.
    SetProductServices(&none);
    EXPECT_FALSE(IsReportingOn());
    ReportWebLoadFail(QStringLiteral("http://x/"));  // nothing to send it to, nothing happens
    SetProductServices(nullptr);
}
