/*
 * Keeps a batch's journal as an append-only file of compact JSON lines, one per finished file or
 * taken output name, each written and synced to the disk with fdatasync under a mutex before the
 * call returns. Open reads the file through its own descriptor, cuts a torn tail back to the last
 * newline, and builds the records and the open reservations from the whole lines. After that,
 * Append keeps records_ current, while AppendReservation only writes. MergeJournals streams many
 * journals line by line and keeps just a 16-byte key and a small outcome per source, counting each
 * source by its last record.
 */
#include "RunJournal.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <algorithm>
#include <unordered_map>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

namespace {

// Reads errno, so it must be called right after the failing call, before anything else can change
// errno.
QString SystemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A write may take fewer bytes than asked, so it loops on the rest; EINTR is retried, and 0 or any
// other error returns false with part of the bytes possibly written.
bool WriteAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Reads at an offset equal to the bytes already read, so the file position is not used; it stops
// at end of file or on an error other than EINTR, returning what it has so far.
QByteArray ReadAllFd(int fd)
{
    QByteArray data;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, off_t(data.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return data;
        data.append(buffer, n);
    }
}

}  // namespace

namespace {

// The whole lines' JSON objects that name a source, in order. Only lines ended by a newline are
// whole: the last one may have been cut by a kill.
QList<QJsonObject> JournalLines(const QByteArray& data)
{
    QList<QJsonObject> lines;
    // With no newline at all, end is -1 and left(0) is empty. For "a\nb", end is 1 and only "a\n"
    // is split, giving "a" and an empty line that fails to parse and is skipped.
    const qsizetype end = data.lastIndexOf('\n');
    for (const QByteArray& line : data.left(end + 1).split('\n')) {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
        if (parseError.error == QJsonParseError::NoError && document.isObject() &&
            !document.object().value(QStringLiteral("source")).toString().isEmpty())
            lines.append(document.object());
    }
    return lines;
}

}  // namespace

QHash<QString, QString> LoadOpenReservations(const QByteArray& data)
{
    QHash<QString, QString> open;
    for (const QJsonObject& o : JournalLines(data)) {
        const QString source = o.value(QStringLiteral("source")).toString();
        // A reservation opens the source under its output name, and a later reservation replaces
        // the name; any later line of that source without "reserved" closes it.
        if (o.contains(QStringLiteral("reserved")))
            open.insert(source, o.value(QStringLiteral("reserved")).toString());
        else
            open.remove(source);  // the conversion ended, one way or the other
    }
    return open;
}

QHash<QString, JournalRecord> LoadJournal(const QByteArray& data)
{
    QHash<QString, JournalRecord> records;
    for (const QJsonObject& o : JournalLines(data)) {
        // insert replaces an earlier record of the same source, so the last one wins.
        if (o.contains(QStringLiteral("reserved")))
            continue;
        JournalRecord r;
        r.source = o.value(QStringLiteral("source")).toString();
        r.output = o.value(QStringLiteral("output")).toString();
        // A missing or non-numeric size reads as 0.
        r.size = o.value(QStringLiteral("size")).toInteger();
        r.sha256 = o.value(QStringLiteral("sha256")).toString();
        r.ok = o.value(QStringLiteral("ok")).toBool();
        r.error = o.value(QStringLiteral("error")).toString();
        records.insert(r.source, r);
    }
    return records;
}

QString FileSha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Reads the file to its end; a read failure gives an empty string like an unopenable file.
    if (!hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

bool StillDone(const JournalRecord& record)
{
    // The size check runs before the hash and && stops early, so the whole output is only read
    // when its size already matches.
    if (!record.ok || record.output.isEmpty())
        return false;
    const QFileInfo output(record.output);
    return output.isFile() && output.size() == record.size && FileSha256(record.output) == record.sha256;
}

Journal::~Journal()
{
    // fd_ stays -1 until Open succeeds.
    if (fd_ >= 0)
        ::close(fd_);
}

bool Journal::Open(const QString& path, QString& error)
{
    path_ = path;
    // O_APPEND sends every write to the current end, so lines never overwrite one another;
    // O_CLOEXEC keeps the descriptor out of child processes.
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        error = QStringLiteral("cannot open the journal '%1': %2").arg(path, SystemError());
        return false;
    }
    const QByteArray data = ReadAllFd(fd_);
    // whole is the length up to and including the last newline, 0 when there is none. A 100-byte
    // file whose last 7 bytes lack a newline is cut to 93.
    const qsizetype whole = data.lastIndexOf('\n') + 1;
    if (whole < data.size() && ::ftruncate(fd_, off_t(whole)) != 0) {
        error = QStringLiteral("cannot cut the torn last line of the journal '%1': %2").arg(path, SystemError());
        return false;
    }
    records_ = LoadJournal(data);
    reservations_ = LoadOpenReservations(data);
    return true;
}

bool Journal::Append(const JournalRecord& record, QString& error)
{
    // These keys are the ones LoadJournal reads back; with no "reserved" key, this line also
    // closes the source's reservation on the next load.
    const QJsonObject line{{QStringLiteral("source"), record.source},
                           {QStringLiteral("output"), record.output},
                           {QStringLiteral("size"), qint64(record.size)},
                           {QStringLiteral("sha256"), record.sha256},
                           {QStringLiteral("ok"), record.ok},
                           {QStringLiteral("error"), record.error}};
    if (!AppendLine(QJsonDocument(line).toJson(QJsonDocument::Compact), error))
        return false;
    // records_ changes only after the line is on the disk, so a failed append leaves it as it was.
    records_.insert(record.source, record);
    return true;
}

bool Journal::AppendReservation(const QString& source, const QString& output, QString& error)
{
    const QJsonObject line{{QStringLiteral("source"), source}, {QStringLiteral("reserved"), output}};
    // reservations_ is not touched: it keeps only what Open found.
    return AppendLine(QJsonDocument(line).toJson(QJsonDocument::Compact), error);
}

bool Journal::AppendLine(const QByteArray& json, QString& error)
{
    // The mutex keeps the writes and sync of one line together, so partial writes from two threads
    // cannot interleave.
    std::lock_guard<std::mutex> lock(writing_);
    if (!WriteAll(fd_, json + '\n') || ::fdatasync(fd_) != 0) {
        error = QStringLiteral("cannot write the journal '%1': %2").arg(path_, SystemError());
        return false;
    }
    return true;
}

namespace {

// A source by the first 16 bytes of its SHA-256: ten million files are merged in well under a
// gigabyte.
struct SourceKey {
    uint64_t high = 0, low = 0;
    bool operator==(const SourceKey&) const = default;
};

struct SourceKeyHash {
    // The key bits come from SHA-256 and are already spread, so a xor of the halves is enough.
    size_t operator()(const SourceKey& key) const { return size_t(key.high ^ key.low); }
};

// The first eight digest bytes, most significant first, form high, and the next eight form low.
SourceKey KeyOf(const QString& source)
{
    const QByteArray digest = QCryptographicHash::hash(source.toUtf8(), QCryptographicHash::Sha256);
    SourceKey key;
    for (int i = 0; i < 8; ++i) {
        key.high = (key.high << 8) | uchar(digest[i]);
        key.low = (key.low << 8) | uchar(digest[8 + i]);
    }
    return key;
}

struct Outcome {
    int64_t size = 0;
    // An index instead of a string keeps each entry small; -1 marks a converted file.
    int32_t failure = -1;  // index of its text, for a failed file
};

}  // namespace

bool MergeJournals(const QStringList& paths, MergedSummary& summary, QString& error)
{
    std::unordered_map<SourceKey, Outcome, SourceKeyHash> outcomes;
    QStringList failureTexts;
    for (const QString& path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("cannot read the journal '%1': %2").arg(path, file.errorString());
            return false;
        }
        // Line by line: a journal is never held whole.
        while (!file.atEnd()) {
            // readLine keeps the newline, so a last line without one was cut off mid-write.
            const QByteArray line = file.readLine();
            if (!line.endsWith('\n'))
                break;  // torn by a kill
            // A line that is not a JSON object gives an empty object, hence an empty source, and
            // is skipped.
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            const QString source = o.value(QStringLiteral("source")).toString();
            if (source.isEmpty() || o.contains(QStringLiteral("reserved")))
                continue;
            Outcome outcome;
            if (o.value(QStringLiteral("ok")).toBool()) {
                outcome.size = o.value(QStringLiteral("size")).toInteger();
            } else {
                // The text is stored even if a later record of the source wins; only the winner's
                // index is counted.
                outcome.failure = int32_t(failureTexts.size());
                failureTexts.append(source + QStringLiteral(": ") + o.value(QStringLiteral("error")).toString());
            }
            outcomes[KeyOf(source)] = outcome;  // the last record of a source wins
        }
    }
    // Reached only when every journal was read, so a failure leaves summary untouched.
    summary = {};
    for (const auto& [key, outcome] : outcomes) {
        if (outcome.failure < 0) {
            ++summary.converted;
            summary.bytes += outcome.size;
        } else {
            ++summary.failed;
            summary.failures.append(failureTexts[outcome.failure]);
        }
    }
    // The map's order is arbitrary, so the texts are sorted.
    summary.failures.sort();
    return true;
}

}  // namespace engine
