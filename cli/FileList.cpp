/*
 * Reads lists of paths given as raw bytes, turns path bytes into printable or openable text, and
 * assigns each path to a shard. ReadFileList streams a file or standard input in pieces through a
 * FileListSplitter. Its partial_ buffer carries an entry cut at a piece boundary over to the next
 * Feed, so Finish must follow the last piece to emit an entry with no trailing separator. A path's
 * shard comes from ShardKey, then ShardOf, with the count validated by ParseShard.
 */
#include "FileList.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStringDecoder>
#include <cstdio>

namespace cli {

void FileListSplitter::Feed(const QByteArray& bytes, const ListEntry& entry)
{
    qsizetype start = 0;
    // Each separator closes the entry begun in partial_. With partial_ "x" and bytes "a\nb", "xa"
    // is emitted and "b" waits for the next piece. Two separators in a row give an empty entry,
    // which is dropped.
    for (qsizetype end = bytes.indexOf(separator_); end >= 0; end = bytes.indexOf(separator_, start)) {
        partial_.append(bytes.constData() + start, end - start);
        if (!partial_.isEmpty())
            entry(partial_);
        partial_.clear();
        start = end + 1;
    }
    partial_.append(bytes.constData() + start, bytes.size() - start);
}

void FileListSplitter::Finish(const ListEntry& entry)
{
    if (!partial_.isEmpty())
        entry(partial_);
    partial_.clear();
}

QList<QByteArray> SplitFileList(const QByteArray& data, bool nul)
{
    QList<QByteArray> entries;
    const ListEntry add = [&entries](const QByteArray& entry) { entries.append(entry); };
    FileListSplitter splitter(nul);
    splitter.Feed(data, add);
    splitter.Finish(add);
    return entries;
}

bool ReadFileList(const QString& path, bool nul, const ListEntry& entry, QString& error)
{
    QFile file;
    // "-" wraps the process's stdin handle. Otherwise the comma expression sets the name before
    // opening, so errorString refers to the right file.
    const bool opened = path == QStringLiteral("-") ? file.open(stdin, QIODevice::ReadOnly)
                                                    : (file.setFileName(path), file.open(QIODevice::ReadOnly));
    const auto failed = [&] {
        error = QStringLiteral("cannot read the list '%1': %2").arg(path, file.errorString());
        return false;
    };
    if (!opened)
        return failed();
    FileListSplitter splitter(nul);
    for (;;) {
        // The error is checked before emptiness, so a read failure is not mistaken for the end of
        // the list.
        const QByteArray piece = file.read(1 << 20);
        if (file.error() != QFileDevice::NoError)
            return failed();
        if (piece.isEmpty())
            break;
        splitter.Feed(piece, entry);
    }
    splitter.Finish(entry);
    return true;
}

bool PathFromBytes(const QByteArray& bytes, QString& path)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    path = utf8(bytes);
    // A NUL byte is rejected even though it decodes as valid UTF-8.
    if (!utf8.hasError() && !bytes.contains('\0'))
        return true;
    path.clear();
    // In the fallback each NUL or non-ASCII byte is escaped individually. For example, the bytes
    // 66 FF give "f\xff", and the false result marks the text as fit only for messages.
    for (const char c : bytes) {
        const auto byte = uchar(c);
        path += byte < 0x80 && byte != 0 ? QString(QLatin1Char(c))
                                         : QStringLiteral("\\x%1").arg(uint(byte), 2, 16, QLatin1Char('0'));
    }
    return false;
}

QByteArray ShardKey(const QByteArray& listed)
{
    const bool absolute = listed.startsWith('/');
    QList<QByteArray> kept;
    // "./a//b/./c" becomes "a/b/c", and "/x/./y" keeps its leading slash as "/x/y". ".." steps and
    // case are kept as written, and a trailing slash disappears.
    for (const QByteArray& step : listed.split('/')) {
        if (!step.isEmpty() && step != ".")
            kept.append(step);
    }
    return (absolute ? QByteArray("/") : QByteArray()) + kept.join('/');
}

int ShardOf(const QByteArray& key, int count)
{
    const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha256);
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | uchar(digest[i]);
    // The count must be at least 1, as ParseShard guarantees, or the modulo divides by zero.
    return int(value % uint64_t(count));
}

bool ParseShard(const QString& text, Shard& shard, QString& error)
{
    const QStringList parts = text.split(u'/');
    bool okIndex = false, okCount = false;
    // Anything other than exactly one slash leaves both ok flags false, so "1/2/3" and "3" are
    // rejected.
    const int index = parts.size() == 2 ? parts[0].toInt(&okIndex, 10) : -1;
    const int count = parts.size() == 2 ? parts[1].toInt(&okCount, 10) : 0;
    // "2/4" gives index 2 of 4, while "4/4" fails because the index must stay below the count.
    if (!okIndex || !okCount || count < 1 || count > 1000000 || index < 0 || index >= count) {
        error = QStringLiteral("--shard needs K/N with 0 <= K < N (K counts from 0), not '%1'").arg(text);
        return false;
    }
    shard = {index, count};
    return true;
}

}  // namespace cli
