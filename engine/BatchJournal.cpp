/*
 * Keeps a journal file for one batch of conversions, so that a later start can find what was left
 * undone. Begin deletes any old file, opens a Journal and writes a header line listing the
 * sources. Record appends one record for each finished, non-cancelled file, with the output's size
 * and SHA-256 when it converted. End closes and deletes the file. Unfinished reads a left-over
 * file and returns the listed sources that still exist and whose record is missing or fails
 * StillDone.
 */
#include "BatchJournal.h"

#include "AppFolders.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace engine {

namespace {

const QString kBatch = QStringLiteral("batch");

}  // namespace

BatchJournal::BatchJournal(QString path)
    : path_(std::move(path))
{
}

BatchJournal::~BatchJournal() = default;

QString BatchJournal::DefaultPath()
{
    const QString folder = shell::AppFolders::ProgramDataFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/batch-journal.jsonl");
}

bool BatchJournal::Begin(const QStringList& sources, QString& error)
{
    // A batch already open is joined, and the new sources are not added to its header.
    if (journal_)
        return true;
    // Removing the old file first makes the header the first line of the new file, which
    // Unfinished relies on.
    QFile::remove(path_);  // what an earlier batch left was offered at the start
    auto journal = std::make_unique<Journal>();
    if (!journal->Open(path_, error))
        return false;
    const QJsonObject header{{kBatch, QJsonArray::fromStringList(sources)}};
    if (!journal->AppendLine(QJsonDocument(header).toJson(QJsonDocument::Compact), error))
        return false;
    // journal_ is set only once the header is written, so a failed Begin leaves no open journal
    // and the next Begin tries again.
    journal_ = std::move(journal);
    return true;
}

bool BatchJournal::Record(const CImgTaskResult& result, QString& error)
{
    // With no open journal, or for a cancelled file, nothing is written and the call counts as a
    // success.
    if (!journal_ || result.cancelled)
        return true;
    JournalRecord record{result.sourcePath, {}, 0, {}, result.code == kConverted, result.errorText};
    if (record.ok) {
        record.output = result.outputPath;
        record.size = QFileInfo(result.outputPath).size();
        record.sha256 = FileSha256(result.outputPath);
    }
    return journal_->Append(record, error);
}

void BatchJournal::End()
{
    journal_.reset();
    // Deleting the file is what marks the batch as ended, so Unfinished finds nothing to offer.
    QFile::remove(path_);
}

QStringList BatchJournal::Unfinished(const QString& path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    // The header is the first line. Without any line feed, indexOf gives -1, and left(-1) takes
    // the whole data.
    const QJsonObject header = QJsonDocument::fromJson(data.left(data.indexOf('\n'))).object();
    const QHash<QString, JournalRecord> records = LoadJournal(data);
    QStringList unfinished;
    for (const QJsonValue& value : header.value(kBatch).toArray()) {
        const QString source = value.toString();
        const auto record = records.constFind(source);
        // A source file that no longer exists is not offered again.
        if (QFileInfo(source).isFile() && (record == records.cend() || !StillDone(*record)))
            unfinished.append(source);
    }
    return unfinished;
}

}  // namespace engine
