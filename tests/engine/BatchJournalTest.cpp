/*
 * Tests the batch journal kept at a file path. Begin records a batch's sources, Record notes each
 * result, and End closes the batch. The static Unfinished reads a journal left behind and returns
 * the sources still worth offering. The sequence simulates a program that dies mid-batch, followed
 * by a new batch that reuses the same path.
 */
#include "BatchJournal.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace engine;

namespace {

// Returns the path even if the file could not be written.
QString Touch(const QString& path, const QByteArray& bytes = "image")
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

CImgTaskResult Converted(const QString& source, const QString& output)
{
    CImgTaskResult result;
    result.sourcePath = source;
    result.outputPath = output;
    result.code = kConverted;
    return result;
}

}  // namespace

// A batch cut short offers what it did not convert; one that ended offers nothing.
TEST(BatchJournal, OffersWhatABatchLeftUndone)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("batch-journal.jsonl"));
    const QString a = Touch(tmp.filePath(QStringLiteral("a.jpg"))), b = Touch(tmp.filePath(QStringLiteral("b.jpg")));
    const QString c = Touch(tmp.filePath(QStringLiteral("c.jpg"))), d = Touch(tmp.filePath(QStringLiteral("d.jpg")));
    // Never created, so it is listed at Begin but absent from what is offered.
    const QString gone = tmp.filePath(QStringLiteral("gone.jpg"));
    const QString aOut = Touch(tmp.filePath(QStringLiteral("a.png")), "a out");
    const QString bOut = Touch(tmp.filePath(QStringLiteral("b.png")), "b out");
    {
        BatchJournal journal(path);
        QString error;
        ASSERT_TRUE(journal.Begin({a, b, c, d, gone}, error)) << error.toStdString();
        // Joining the batch adds nothing new here, because a is already part of it.
        ASSERT_TRUE(journal.Begin({a}, error)) << "a second start joins the batch";
        ASSERT_TRUE(journal.Record(Converted(a, aOut), error));
        ASSERT_TRUE(journal.Record(Converted(b, bOut), error));
        CImgTaskResult failed;
        failed.sourcePath = c;
        failed.errorText = QStringLiteral("damaged");
        ASSERT_TRUE(journal.Record(failed, error));
        // The program dies here: no End().
    }
    Touch(bOut, "b changed since");
    // a is not offered because its output is unchanged. b is offered because its output changed
    // after it was recorded, c because it failed, and d because it was never recorded.
    EXPECT_EQ(BatchJournal::Unfinished(path), (QStringList{b, c, d}));

    BatchJournal next(path);
    QString error;
    ASSERT_TRUE(next.Begin({d}, error));
    // Begin on a new journal replaces the old contents instead of adding to them.
    EXPECT_EQ(BatchJournal::Unfinished(path), QStringList{d}) << "a new batch starts a new journal";
    next.End();
    EXPECT_TRUE(BatchJournal::Unfinished(path).isEmpty());
    // End deletes the journal file, so nothing remains to be offered.
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(BatchJournal::Unfinished(QString()).isEmpty());
}
