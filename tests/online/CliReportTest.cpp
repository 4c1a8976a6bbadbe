// Usage statistics seen from outside: norvale-cli converts a file with the real component beside it.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class CliReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets its own temporary folder, so config and statistics from one test never
        // reach another.
        ASSERT_TRUE(tmp.isValid());
        // The child process gets the appdata root through its environment. The program-data folder
        // under it is where the config is read and the statistics file is expected.
        programData = tmp.filePath(QStringLiteral("appdata/NorvaleConv"));
        ASSERT_TRUE(QDir().mkpath(programData));
        source = tmp.filePath(QStringLiteral("in/photo.png"));
        QDir().mkpath(tmp.filePath(QStringLiteral("in")));
        QFile image(source);
        ASSERT_TRUE(image.open(QIODevice::WriteOnly));
        // A 2 × 1 grey PNG.
        image.write(QByteArray::fromBase64(
            "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAAAAADRSSBWAAAAC0lEQVR4nGNoaAAAAYMBARg1IhUAAAAASUVORK5CYII="));
    }

    // The installer's file: UTF-16 LE with its byte-order mark.
    void WriteConfig(const QString& reportSwitch)
    {
        QFile config(programData + QStringLiteral("/config.ini"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QString text =
            QStringLiteral("[ProductServices]\r\nReport=%1\r\nLatestVersion=366\r\n").arg(reportSwitch);
        // The byte-order mark is written first, then the text's 16-bit code units. size() counts
        // code units, so the byte count is twice that.
        config.write("\xFF\xFE");
        config.write(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    }

    // Converts the source to JPEG at quality 90 into the out folder, waits up to 120 seconds and
    // returns the program's exit code.
    int Convert()
    {
        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("NORVALE_COMMON_APPDATA"), tmp.filePath(QStringLiteral("appdata")));
        cli.setProcessEnvironment(env);
        cli.start(QStringLiteral(NORVALE_CLI),
                  {QStringLiteral("-f"), QStringLiteral("jpg"), QStringLiteral("-q"), QStringLiteral("90"),
                   QStringLiteral("-o"), tmp.filePath(QStringLiteral("out")), source});
        cli.waitForFinished(120000);
        return cli.exitCode();
    }

    // A missing statistics file gives an empty list. Because each line ends in a newline, split
    // leaves an empty last element, which is dropped: "a\n" becomes just "a".
    QList<QByteArray> Lines() const
    {
        QFile file(programData + QStringLiteral("/statistics.jsonl"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> lines = file.readAll().split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    QTemporaryDir tmp;
    QString programData;
    QString source;
};

}  // namespace

// Comparing the raw bytes of the line's start and end pins the key order and the compact form, not
// only the parsed content.
TEST_F(CliReport, ConvertingAFileAppendsOneEventLineWhenReportingIsOn)
{
    WriteConfig(QStringLiteral("1"));
    ASSERT_EQ(Convert(), 0);
    const QList<QByteArray> lines = Lines();
    ASSERT_EQ(lines.size(), 1);
    const QByteArray& line = lines[0];
    QJsonParseError error{};
    const QJsonObject event = QJsonDocument::fromJson(line, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
    EXPECT_TRUE(line.startsWith("{\"button\":\"\",\"ext_data\":{\"export_picture_parameter\":")) << line.toStdString();
    EXPECT_TRUE(line.endsWith("},\"type\":\"process\",\"window\":\"\"}")) << line.toStdString();
    const QJsonObject ext = event[QStringLiteral("ext_data")].toObject();
    EXPECT_EQ(ext[QStringLiteral("function_module")].toString(), QStringLiteral("picture_transfer"));
    // The result and the quality are strings: "1", and "90%" from the -q 90 argument.
    EXPECT_EQ(ext[QStringLiteral("result")].toString(), QStringLiteral("1"));
    EXPECT_EQ(ext[QStringLiteral("import_picture_parameter")][QStringLiteral("format")].toString(),
              QStringLiteral("png"));
    EXPECT_EQ(ext[QStringLiteral("transfer_picture_parameter")][QStringLiteral("format")].toString(),
              QStringLiteral("jpg"));
    EXPECT_EQ(ext[QStringLiteral("transfer_picture_parameter")][QStringLiteral("quality")].toString(),
              QStringLiteral("90%"));
}

TEST_F(CliReport, NothingIsWrittenWithAnyOtherSwitch)
{
    // Each value truncates and rewrites the config before its run. Only "1" turns reporting on, so
    // none of these runs may create the file.
    for (const char* value : {"0", "", "true"}) {
        WriteConfig(QString::fromLatin1(value));
        ASSERT_EQ(Convert(), 0);
    }
    EXPECT_FALSE(QFile::exists(programData + QStringLiteral("/statistics.jsonl")));
}
