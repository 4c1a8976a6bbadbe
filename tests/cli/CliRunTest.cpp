// norvale-cli run as a user runs it, on sample files and a few broken ones.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>

namespace {

struct Outcome {
    int exitCode = -1;
    QByteArray out, err;
};

Outcome RunCli(const QStringList& arguments, const QString& appData)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NORVALE_COMMON_APPDATA"), appData);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(NORVALE_CLI), arguments);
    process.waitForFinished(120000);
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

}  // namespace

TEST(CliRun, ConvertsAFolderAndNamesEveryFailure)
{
    const QString corpus = QStringLiteral(NORVALE_CORPUS_DIR);
    if (!QDir(corpus).exists())
        GTEST_SKIP() << "sample files are not available";
    QTemporaryDir tmp;
    const QString in = tmp.filePath(QStringLiteral("in"));
    QDir().mkpath(in + QStringLiteral("/deeper"));
    QFile::copy(corpus + QStringLiteral("/jpg/sample.jpg"), in + QStringLiteral("/sample.jpg"));
    QFile::copy(corpus + QStringLiteral("/png/rgba.png"), in + QStringLiteral("/deeper/rgba.png"));
    QFile::copy(corpus + QStringLiteral("/heic/rgba.heic"), in + QStringLiteral("/deeper/rgba.heic"));
    QFile bad(in + QStringLiteral("/bad.png"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not an image at all");
    bad.close();
    QFile notes(in + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();

    const QString out = tmp.filePath(QStringLiteral("out"));
    const Outcome run = RunCli({QStringLiteral("--json"), QStringLiteral("-f"), QStringLiteral("png"),
                                QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-o"), out, in},
                               tmp.filePath(QStringLiteral("appdata")));
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("bad.png")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("notes.txt"));

    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 5);  // four files and the summary
    int ok = 0;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QJsonObject line = QJsonDocument::fromJson(lines[i]).object();
        if (line.value(QStringLiteral("ok")).toBool()) {
            ++ok;
            EXPECT_TRUE(QFile::exists(line.value(QStringLiteral("output")).toString()));
            EXPECT_TRUE(line.value(QStringLiteral("output")).toString().startsWith(out + QStringLiteral("/Norvale/")));
        } else {
            EXPECT_TRUE(line.value(QStringLiteral("source")).toString().endsWith(QStringLiteral("bad.png")));
            EXPECT_FALSE(line.value(QStringLiteral("error")).toString().isEmpty());
        }
    }
    EXPECT_EQ(ok, 3);
    const QJsonObject summary = QJsonDocument::fromJson(lines.back()).object();
    EXPECT_EQ(summary.value(QStringLiteral("converted")).toInt(), 3);
    EXPECT_EQ(summary.value(QStringLiteral("failed")).toInt(), 1);
    EXPECT_EQ(summary.value(QStringLiteral("skipped")).toInt(), 1);
}

TEST(CliRun, StandardOutputHoldsOnlyTheResults)
{
    const QString corpus = QStringLiteral(NORVALE_CORPUS_DIR);
    if (!QDir(corpus + QStringLiteral("/wmf")).exists())
        GTEST_SKIP() << "sample files are not available";
    QTemporaryDir tmp;
    // A damaged WMF makes the library behind ImageMagick's reader print on standard output.
    QFile sample(corpus + QStringLiteral("/wmf/") + QDir(corpus + QStringLiteral("/wmf")).entryList(QDir::Files).front());
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    QByteArray bytes = sample.readAll();
    for (qsizetype i = bytes.size() / 3; i < bytes.size(); i += 5)
        bytes[i] = char(bytes[i] ^ 0x33);
    QFile damaged(tmp.filePath(QStringLiteral("damaged.wmf")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(bytes);
    damaged.close();
    const Outcome run = RunCli({QStringLiteral("--json"), QStringLiteral("-o"), tmp.filePath(QStringLiteral("out")),
                                damaged.fileName(), corpus + QStringLiteral("/jpg/sample.jpg")},
                               tmp.filePath(QStringLiteral("appdata")));
    for (const QByteArray& line : run.out.trimmed().split('\n'))
        EXPECT_FALSE(QJsonDocument::fromJson(line).isNull()) << "not a JSON line: " << line.toStdString();
}

TEST(CliRun, UsageErrorsExitWithTwo)
{
    QTemporaryDir tmp;
    for (const QStringList& arguments : {QStringList{}, QStringList{QStringLiteral("-q"), QStringLiteral("0"), QStringLiteral("x")},
                                         QStringList{QStringLiteral("--what"), QStringLiteral("x")}}) {
        const Outcome run = RunCli(arguments, tmp.path());
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.startsWith("norvale-cli: ")) << run.err.toStdString();
    }
    const Outcome formats = RunCli({QStringLiteral("--list-formats")}, tmp.path());
    EXPECT_EQ(formats.exitCode, 0);
    EXPECT_TRUE(formats.out.startsWith("Readable (82): JPG JPEG PNG"));
}
