#pragma once
// The journal of a batch: one JSON line per finished file, each on the disk before the next, so
// that a batch killed at any moment can be started again where it stopped, and the journals of
// many runs (the command line's shards) can be added up. Lines without a "source" (a header a
// writer adds) are passed over.
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <mutex>

namespace engine {

struct JournalRecord {
    QString source;  // absolute path
    QString output;  // empty when it failed
    int64_t size = 0;
    QString sha256;  // of the output, hexadecimal
    bool ok = false;
    QString error;
};

// Lines that are whole JSON records, by source, the last line about a source winning. A torn or
// unreadable line (a run killed while writing it) is left out, and so are reservations.
QHash<QString, JournalRecord> LoadJournal(const QByteArray& data);
// Output names taken for sources whose conversion has not ended since: source -> output.
QHash<QString, QString> LoadOpenReservations(const QByteArray& data);

// True when the record says done and its output is still there with the recorded digest.
bool StillDone(const JournalRecord& record);

// SHA-256 of a file, hexadecimal; empty when it cannot be read.
QString FileSha256(const QString& path);

class Journal {
public:
    Journal() = default;
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // Opens or creates the journal for appending and reads what it holds. A torn last line is
    // cut off first so that the next record starts on a line of its own.
    bool Open(const QString& path, QString& error);
    const QHash<QString, JournalRecord>& Records() const { return records_; }
    // Output names a killed run had taken and not finished (see LoadOpenReservations).
    const QHash<QString, QString>& OpenReservations() const { return reservations_; }
    // Appends one line and waits until it is on the disk. Records() is updated; call it on one
    // thread only.
    bool Append(const JournalRecord& record, QString& error);
    // Notes the output name a conversion has taken, before it writes (any thread).
    bool AppendReservation(const QString& source, const QString& output, QString& error);
    // Appends any other JSON line (a header), the same way.
    bool AppendLine(const QByteArray& json, QString& error);

private:
    int fd_ = -1;
    QString path_;
    QHash<QString, JournalRecord> records_;
    QHash<QString, QString> reservations_;
    std::mutex writing_;
};

struct MergedSummary {
    int converted = 0;
    int failed = 0;
    int64_t bytes = 0;
    QStringList failures;  // "source: error", sorted
};

// Adds up journals: each source counts once, by its last record in the journals' order.
bool MergeJournals(const QStringList& paths, MergedSummary& summary, QString& error);

}  // namespace engine
