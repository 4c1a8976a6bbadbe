// norvale-cli split over many runs: lists, shards, journals, resuming after a kill.
#include "RunJournal.h"
#include "ScaleOut.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <random>
#include <unistd.h>

using namespace norvale::test;

namespace {

// A failed merge is only an expectation failure, so the caller still compares whatever summary
// came back.
engine::MergedSummary Merge(const QStringList& journals)
{
    engine::MergedSummary summary;
    QString error;
    EXPECT_TRUE(engine::MergeJournals(journals, summary, error)) << error.toStdString();
    return summary;
}

void ExpectSameSummary(const engine::MergedSummary& a, const engine::MergedSummary& b)
{
    EXPECT_EQ(a.converted, b.converted);
    EXPECT_EQ(a.failed, b.failed);
    EXPECT_EQ(a.bytes, b.bytes);
    EXPECT_EQ(a.failures, b.failures);
}

// Every run in these tests uses the same conversion options, so their outputs can be compared by
// digest.
const QStringList kConvert = {QStringLiteral("-f"),         QStringLiteral("jpg"), QStringLiteral("-q"),
                              QStringLiteral("80"),         QStringLiteral("-r"),  QStringLiteral("50"),
                              QStringLiteral("--keep-tree")};

}  // namespace

// Four shards at once, each reading the list in another order (one NUL-separated), write the
// same files, byte for byte, as one run over the whole list; their journals add up to its own.
TEST(ScaleOut, ShardsInAnyOrderGiveTheOutputsOfOneRun)
{
    QTemporaryDir tmp;
    const QString in = tmp.filePath(QStringLiteral("in"));
    QList<QByteArray> entries = MakeImageTree(in, 60);
    QFile broken(in + QStringLiteral("/broken.jpg"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("\xff\xd8 not a JPEG after all");
    broken.close();
    // Listed with a leading "./" so the list also carries a second spelling of a path. The file
    // itself fails to convert.
    entries.append("./broken.jpg");
    const QByteArray badName = QFile::encodeName(in) + "/bad\xff.jpg";
    // Created through fopen on the raw bytes, because the name is not valid UTF-8.
    FILE* bad = std::fopen(badName.constData(), "wb");
    ASSERT_NE(bad, nullptr);
    std::fclose(bad);
    // QTemporaryDir cannot remove a name that is not text.
    const std::unique_ptr<const char, void (*)(const char*)> removeBad(badName.constData(),
                                                                       [](const char* name) { ::unlink(name); });
    // The list holds the raw byte, and the program must report it instead of opening it.
    entries.append("bad\xff.jpg");
    WriteList(in + QStringLiteral("/list.txt"), entries);
    const QString appData = tmp.filePath(QStringLiteral("appdata"));

    const CliOutcome whole =
        RunCliIn(kConvert +
                     QStringList{QStringLiteral("-o"), tmp.filePath(QStringLiteral("one")), QStringLiteral("--journal"),
                                 tmp.filePath(QStringLiteral("one.jsonl")), QStringLiteral("--files-from"),
                                 in + QStringLiteral("/list.txt")},
                 appData);
    // Exit code 1 here: the two bad entries fail while the 60 images convert. The shard runs below
    // are only required not to exit with 2.
    EXPECT_EQ(whole.exitCode, 1) << whole.err.toStdString();  // the two bad files
    // Shown with its byte escaped, and the escape's backslash doubled for the terminal.
    EXPECT_TRUE(whole.err.contains("bad\\\\xff.jpg: the file name is not valid UTF-8")) << whole.err.toStdString();

    std::vector<std::unique_ptr<QProcess>> shards;
    QStringList journals;
    for (int k = 0; k < 4; ++k) {
        QList<QByteArray> order = entries;
        // Each shard rotates the 62 entries by 13 more, so shard 2 starts at entry 26. Odd shards
        // also read the list backwards.
        std::rotate(order.begin(), order.begin() + k * 13, order.end());
        if (k % 2)
            std::reverse(order.begin(), order.end());
        const QString list = in + QStringLiteral("/list-%1.txt").arg(k);
        // Shard 3 gets a NUL-separated list, and below, -0 to read it that way.
        WriteList(list, order, k == 3);
        journals.append(tmp.filePath(QStringLiteral("shard-%1.jsonl").arg(k)));
        QStringList arguments =
            kConvert + QStringList{QStringLiteral("-o"),           tmp.filePath(QStringLiteral("sharded")),
                                   QStringLiteral("--journal"),    journals.back(),
                                   QStringLiteral("--shard"),      QStringLiteral("%1/4").arg(k),
                                   QStringLiteral("--files-from"), list};
        if (k == 3)
            arguments.append(QStringLiteral("-0"));
        shards.push_back(std::make_unique<QProcess>());
        shards.back()->setProcessEnvironment(CliEnvironment(appData));
        // All four are started before any is waited on, so they run at the same time into one
        // output folder.
        shards.back()->start(QStringLiteral(NORVALE_CLI), arguments);
    }
    for (auto& shard : shards) {
        ASSERT_TRUE(shard->waitForFinished(600000));
        EXPECT_NE(shard->exitCode(), 2) << shard->readAllStandardError().toStdString();
    }

    const std::map<std::string, std::string> one = TreeDigests(tmp.filePath(QStringLiteral("one")));
    // 60 outputs: the broken file and the file with a non-UTF-8 name give none.
    EXPECT_EQ(one.size(), 60);
    EXPECT_EQ(TreeDigests(tmp.filePath(QStringLiteral("sharded"))), one);
    const engine::MergedSummary summary = Merge({tmp.filePath(QStringLiteral("one.jsonl"))});
    EXPECT_EQ(summary.converted, 60);
    EXPECT_EQ(summary.failed, 2);
    // The four shard journals together must equal the single run's journal: same counts, bytes and
    // failure list.
    ExpectSameSummary(Merge(journals), summary);
    // Each shard's journal holds only its own files: no file was converted twice.
    QSet<QString> sources;
    int records = 0;
    for (const QString& journal : journals) {
        QFile file(journal);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // LoadJournal keeps one record per source, so its keys are one journal's distinct sources.
        // 62 records over four journals with 62 distinct sources means no source appears in two
        // shards.
        for (const QString& source : engine::LoadJournal(file.readAll()).keys()) {
            ++records;
            sources.insert(source);
        }
    }
    EXPECT_EQ(records, 62);
    EXPECT_EQ(sources.size(), 62);

    // Shards of a folder walk: each file keyed by its path below the folder as given.
    for (int k = 0; k < 4; ++k) {
        const CliOutcome shard = RunCliIn(kConvert +
                                              QStringList{QStringLiteral("-o"), tmp.filePath(QStringLiteral("walked")),
                                                          QStringLiteral("--shard"), QStringLiteral("%1/4").arg(k), in},
                                          appData);
        EXPECT_NE(shard.exitCode, 2) << shard.err.toStdString();
    }
    EXPECT_EQ(TreeDigests(tmp.filePath(QStringLiteral("walked"))), one);

    // The command line's own summary of the merge.
    const CliOutcome merged =
        RunCliIn(QStringList{QStringLiteral("--merge-journals"), QStringLiteral("--json")} + journals, appData);
    EXPECT_EQ(merged.exitCode, 0) << merged.err.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(merged.out).object();
    EXPECT_EQ(json.value(QStringLiteral("converted")).toInt(), 60) << merged.out.toStdString();
    // Read with toInteger, so a byte total past the int range still compares.
    EXPECT_EQ(json.value(QStringLiteral("bytes")).toInteger(), summary.bytes);
}

// A run killed with SIGKILL at a random moment and started again with its journal converts only
// what is missing: in the end every output is there once, whole, as a clean run writes it.
TEST(ScaleOut, KilledRunResumesFromItsJournal)
{
    QTemporaryDir tmp;
    const QString in = tmp.filePath(QStringLiteral("in"));
    const int count = 40;
    // Larger images than in the first test, so the run is still going when the kill comes.
    WriteList(in + QStringLiteral("/list.txt"), MakeImageTree(in, count, 480));
    const QString appData = tmp.filePath(QStringLiteral("appdata"));
    const QString journal = tmp.filePath(QStringLiteral("run.jsonl"));
    const QStringList arguments =
        kConvert + QStringList{QStringLiteral("-j"),           QStringLiteral("2"),
                               QStringLiteral("--journal"),    journal,
                               QStringLiteral("-o"),           tmp.filePath(QStringLiteral("out")),
                               QStringLiteral("--files-from"), in + QStringLiteral("/list.txt")};

    std::random_device seed;
    // Between 1 and 35 files, so at least five are left for the second run.
    const int killAfter = std::uniform_int_distribution<int>(1, count - 5)(seed);
    SCOPED_TRACE("killed after " + std::to_string(killAfter) + " files");
    QProcess first;
    first.setProcessEnvironment(CliEnvironment(appData));
    first.setReadChannel(QProcess::StandardError);  // each finished file is a line there
    first.start(QStringLiteral(NORVALE_CLI), arguments);
    QByteArray err;
    // Reads standard error until it shows killAfter "converted: " lines or the process has ended
    // by itself.
    while (err.count("converted: ") < killAfter && first.state() != QProcess::NotRunning) {
        first.waitForReadyRead(60000);
        err += first.readAllStandardError();
    }
    const qint64 pid = first.processId();  // 0 once it has ended: kill(0) would hit this test
    ASSERT_GT(pid, 0) << "ended before the kill:\n" << err.toStdString() << first.readAllStandardError().toStdString();
    ::kill(pid_t(pid), SIGKILL);
    first.waitForFinished(60000);
    // A CrashExit shows the kill, and not a normal end, stopped the run.
    ASSERT_EQ(first.exitStatus(), QProcess::CrashExit) << "finished before the kill:\n" << err.toStdString();

    QFile journalFile(journal);
    ASSERT_TRUE(journalFile.open(QIODevice::ReadOnly));
    const auto doneBefore = engine::LoadJournal(journalFile.readAll());
    journalFile.close();
    // Every file reported as converted on standard error must already have a journal record, so
    // there are at least killAfter records.
    EXPECT_GE(doneBefore.size(), qsizetype(killAfter)) << "a file was reported before it was journaled";

    // The same arguments and the same journal, plus --json so each result is one JSON line on
    // standard output.
    const CliOutcome second = RunCliIn(arguments + QStringList{QStringLiteral("--json")}, appData);
    EXPECT_EQ(second.exitCode, 0) << second.err.toStdString();
    int convertedAgain = 0;
    for (const QByteArray& line : second.out.trimmed().split('\n')) {
        const QJsonObject result = QJsonDocument::fromJson(line).object();
        // The summary line's already_done must equal the records the killed run left.
        if (result.contains(QStringLiteral("summary"))) {
            EXPECT_EQ(result.value(QStringLiteral("already_done")).toInt(), doneBefore.size());
            continue;
        }
        ++convertedAgain;
        // Every other line is a file converted now, and none may be one the journal already held.
        EXPECT_FALSE(doneBefore.contains(result.value(QStringLiteral("source")).toString()))
            << "converted twice: " << line.toStdString();
    }
    // For example, 12 files done before the kill plus 28 now give all 40.
    EXPECT_EQ(convertedAgain + doneBefore.size(), count);

    // Nothing partial, reserved or temporary is left, and no name was taken twice.
    const CliOutcome clean = RunCliIn(kConvert +
                                          QStringList{QStringLiteral("-o"), tmp.filePath(QStringLiteral("clean")),
                                                      QStringLiteral("--files-from"), in + QStringLiteral("/list.txt")},
                                      appData);
    ASSERT_EQ(clean.exitCode, 0) << clean.err.toStdString();
    const std::map<std::string, std::string> expected = TreeDigests(tmp.filePath(QStringLiteral("clean")));
    EXPECT_EQ(expected.size(), count);
    // Equal maps mean the same set of files with the same bytes, so no partial, reserved or
    // temporary file is left in out.
    EXPECT_EQ(TreeDigests(tmp.filePath(QStringLiteral("out"))), expected);
    // The journal written by two runs counts each of the 40 sources once.
    EXPECT_EQ(Merge({journal}).converted, count);
}
