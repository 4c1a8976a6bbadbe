#include "FileList.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStringDecoder>
#include <cstdio>

namespace cli {

QList<QByteArray> SplitFileList(const QByteArray& data, bool nul)
{
    QList<QByteArray> entries;
    for (const QByteArray& entry : data.split(nul ? '\0' : '\n')) {
        if (!entry.isEmpty())
            entries.append(entry);
    }
    return entries;
}

bool ReadFileList(const QString& path, bool nul, QList<QByteArray>& entries, QString& error)
{
    QFile file;
    const bool opened = path == QStringLiteral("-") ? file.open(stdin, QIODevice::ReadOnly)
                                                    : (file.setFileName(path), file.open(QIODevice::ReadOnly));
    if (!opened) {
        error = QStringLiteral("cannot read the list '%1': %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error = QStringLiteral("cannot read the list '%1': %2").arg(path, file.errorString());
        return false;
    }
    entries = SplitFileList(data, nul);
    return true;
}

bool PathFromBytes(const QByteArray& bytes, QString& path)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    path = utf8(bytes);
    if (!utf8.hasError() && !bytes.contains('\0'))
        return true;
    path.clear();
    for (const char c : bytes) {
        const auto byte = uchar(c);
        path += byte < 0x80 && byte != 0 ? QString(QLatin1Char(c)) : QStringLiteral("\\x%1").arg(uint(byte), 2, 16, QLatin1Char('0'));
    }
    return false;
}

QByteArray ShardKey(const QByteArray& listed)
{
    const bool absolute = listed.startsWith('/');
    QList<QByteArray> kept;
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
    return int(value % uint64_t(count));
}

bool ParseShard(const QString& text, Shard& shard, QString& error)
{
    const QStringList parts = text.split(u'/');
    bool okIndex = false, okCount = false;
    const int index = parts.size() == 2 ? parts[0].toInt(&okIndex, 10) : -1;
    const int count = parts.size() == 2 ? parts[1].toInt(&okCount, 10) : 0;
    if (!okIndex || !okCount || count < 1 || count > 1000000 || index < 0 || index >= count) {
        error = QStringLiteral("--shard needs K/N with 0 <= K < N (K counts from 0), not '%1'").arg(text);
        return false;
    }
    shard = {index, count};
    return true;
}

}  // namespace cli
