/*
 * Checks the JSON-lines run journal from two sides: a Journal reopened after a write was cut off
 * mid-line, and MergeJournals adding several journals into one summary. The first test writes
 * reservations and results through Journal and appends half a line by hand. It then reopens the
 * journal and checks what Records, OpenReservations and StillDone report, and that the next Append
 * starts a line of its own. The second test writes journals as raw text, including a line that is
 * not JSON and a cut-off last line, and checks the merged counts, bytes, failure texts and the
 * escaped text from MergedSummaryText.
 */
#include "JournalSummary.h"
#include "RunJournal.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace engine;
using cli::MergedSummaryText;

namespace {

// Truncates by default; Append mode adds to the end instead. ASSERT_TRUE in a void helper only
// returns from the helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test as well.
void Write(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QFile file(path);
    ASSERT_TRUE(file.open(mode)) << path.toStdString();
    file.write(bytes);
}

QByteArray Read(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so checks on its text fail instead of crashing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST(Journal, ResumesFromWholeLinesAndChecksOutputs)
{
    QTemporaryDir tmp;
    const QString output = tmp.filePath(QStringLiteral("a.png"));
    ASSERT_NO_FATAL_FAILURE(Write(output, "converted bytes"));
    const QString journalPath = tmp.filePath(QStringLiteral("run.jsonl"));
    {
        // Scoped so this Journal is destroyed before the cut-off line is appended by hand.
        Journal journal;
        QString error;
        ASSERT_TRUE(journal.Open(journalPath, error)) << error.toStdString();
        ASSERT_TRUE(journal.AppendReservation(QStringLiteral("/in/a.jpg"), output, error));
        ASSERT_TRUE(journal.AppendReservation(QStringLiteral("/in/d.jpg"), QStringLiteral("/out/d.png"), error));
        // 15 is the length of "converted bytes". StillDone later compares this size and this
        // digest against the file on disk.
        ASSERT_TRUE(journal.Append({QStringLiteral("/in/a.jpg"), output, 15, FileSha256(output), true, {}}, error));
        ASSERT_TRUE(journal.Append({QStringLiteral("/in/b.jpg"), {}, 0, {}, false, QStringLiteral("bad")}, error));
    }
    // A kill in the middle of the next line.
    ASSERT_NO_FATAL_FAILURE(Write(journalPath, "{\"source\":\"/in/c.jpg\",\"ok\":tr", QIODevice::Append));

    Journal journal;
    QString error;
    ASSERT_TRUE(journal.Open(journalPath, error)) << error.toStdString();
    // Only a.jpg and b.jpg hold results: the two reservations and the cut-off c.jpg line add none.
    ASSERT_EQ(journal.Records().size(), 2);  // reservations are no results
    // Only the name taken for a file whose conversion never ended is still open.
    EXPECT_EQ(journal.OpenReservations(),
              (QHash<QString, QString>{{QStringLiteral("/in/d.jpg"), QStringLiteral("/out/d.png")}}));
    EXPECT_FALSE(journal.Records().contains(QStringLiteral("/in/c.jpg")));
    EXPECT_TRUE(StillDone(journal.Records().value(QStringLiteral("/in/a.jpg"))));
    EXPECT_FALSE(StillDone(journal.Records().value(QStringLiteral("/in/b.jpg"))));
    // The torn line is gone, so the next record stands on a line of its own.
    ASSERT_TRUE(journal.Append({QStringLiteral("/in/b.jpg"), output, 15, FileSha256(output), true, {}}, error));
    const QByteArray text = Read(journalPath);
    // Four lines from the first Journal plus this Append make five. The cut-off fragment had no
    // newline and was removed, so it adds none.
    EXPECT_EQ(text.count('\n'), 5);
    EXPECT_FALSE(text.contains("c.jpg"));
    // b.jpg first failed and now succeeded, and loading keeps the later record.
    EXPECT_TRUE(LoadJournal(text).value(QStringLiteral("/in/b.jpg")).ok) << "the last record of a source wins";

    // An output changed, cut or removed since is not done.
    const JournalRecord done = journal.Records().value(QStringLiteral("/in/a.jpg"));
    // Same length, different bytes: the size alone would still match, so only the digest tells the
    // file changed.
    ASSERT_NO_FATAL_FAILURE(Write(output, "converted BYTES"));
    EXPECT_FALSE(StillDone(done));
    QFile::remove(output);
    EXPECT_FALSE(StillDone(done));

    // The folder does not exist, so opening fails and the error names the path.
    EXPECT_FALSE(journal.Open(tmp.filePath(QStringLiteral("missing/run.jsonl")), error));
    EXPECT_TRUE(error.contains(QStringLiteral("missing/run.jsonl"))) << error.toStdString();
}

TEST(Journal, MergedJournalsCountEachSourceOnce)
{
    QTemporaryDir tmp;
    const QString a = tmp.filePath(QStringLiteral("a.jsonl")), b = tmp.filePath(QStringLiteral("b.jsonl"));
    ASSERT_NO_FATAL_FAILURE(Write(a,
                                  "{\"source\":\"/x/1.jpg\",\"output\":\"/o/1.png\",\"size\":100,\"ok\":true}\n"
                                  "{\"source\":\"/x/2.jpg\",\"ok\":false,\"error\":\"truncated\"}\n"
                                  "not json\n"));
    ASSERT_NO_FATAL_FAILURE(Write(b,
                                  "{\"source\":\"/x/2.jpg\",\"output\":\"/o/2.png\",\"size\":50,\"ok\":true}\n"
                                  "{\"source\":\"/x/3.jpg\",\"ok\":false,\"error\":\"no \\u001b colour\"}\n"
                                  "{\"source\":\"/x/4.jpg\",\"output\":\"/o/4.png\",\"size\":7,\"ok\":tr"));
    MergedSummary summary;
    QString error;
    // The "not json" line in a and the cut-off last line in b are skipped instead of failing the
    // merge.
    ASSERT_TRUE(MergeJournals({a, b}, summary, error)) << error.toStdString();
    // 2.jpg failed in a but succeeded in b, so it counts once, as converted, next to 1.jpg: 2
    // converted and 100 + 50 = 150 bytes. 3.jpg is the only failure, and 4.jpg's cut-off line
    // counts nowhere.
    EXPECT_EQ(summary.converted, 2);
    EXPECT_EQ(summary.failed, 1);
    EXPECT_EQ(summary.bytes, 150);
    EXPECT_EQ(summary.failures, QStringList{QStringLiteral("/x/3.jpg: no \x1b colour")});
    const QString text = MergedSummaryText(summary, false);
    EXPECT_TRUE(text.startsWith(QStringLiteral("2 converted, 1 failed, 150 bytes written\n"))) << text.toStdString();
    // The failure text holds a raw escape character, which the summary text must not pass on.
    EXPECT_FALSE(text.contains(u'\x1b')) << "a failure text reached the terminal unescaped";

    // One missing journal fails the whole merge, and the error names that file.
    EXPECT_FALSE(MergeJournals({a, tmp.filePath(QStringLiteral("none.jsonl"))}, summary, error));
    EXPECT_TRUE(error.contains(QStringLiteral("none.jsonl")));
}
