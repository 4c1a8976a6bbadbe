/*
 * Reads and writes one INI file through IniDocument. Each direct read or write loads the file
 * again, and each direct write saves it in place through QSaveFile. Between BeginWrites and
 * EndWrites, reads and writes use the document kept in pending_ instead of the disk, and EndWrites
 * saves it once.
 */
#include "CFileIni.h"

#include "IniDocument.h"

#include <QFile>
#include <QSaveFile>
#include <limits>

namespace shell {

namespace {

// 4 MiB; a larger file is read only up to this size.
constexpr qint64 kMaxIniBytes = 4 << 20;  // a settings file is tiny; never read a huge one

std::optional<IniDocument> LoadDocument(const QString& path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return IniDocument::FromBytes(file.read(kMaxIniBytes));
}

}  // namespace

void CFileIni::Bind(const QString& path)
{
    path_ = path;
    if (path.isEmpty() || QFile::exists(path))
        return;
    QFile file(path);
    // NewOnly never truncates a file that appeared after the existence check; the new file holds
    // only the UTF-16 LE byte-order mark.
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        file.write("\xFF\xFE", 2);
}

void CFileIni::BeginWrites()
{
    pending_ = LoadDocument(path_);
    pendingOriginal_ = pending_ ? pending_->ToUtf16Bytes() : QByteArray();
    // When the file cannot be loaded, pending_ stays empty, so later writes go to the disk one by
    // one and EndWrites returns false.
    pendingFailed_ = !pending_;
}

bool CFileIni::EndWrites()
{
    std::optional<IniDocument> document = std::move(pending_);
    // A moved-from optional still holds a value; reset makes later reads and writes go to the disk
    // again.
    pending_.reset();
    if (pendingFailed_ || !document)
        return false;
    const QByteArray bytes = document->ToUtf16Bytes();
    if (bytes == pendingOriginal_)
        return true;  // nothing changed: the disk is not touched
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    return file.commit();
}

QString CFileIni::ReadText(const QString& key, const QString& defaultText) const
{
    // Outside a gathering, each call reads the file again.
    const std::optional<IniDocument> document = pending_ ? pending_ : LoadDocument(path_);
    if (!document)
        return defaultText;
    const std::optional<QString> value = document->Value(section_, key);
    if (!value || value->isEmpty())
        return defaultText;
    return value->left(kMaxValueLength);
}

int CFileIni::ReadInt(const QString& key, int defaultValue) const
{
    const QString text = ReadText(key, QString());
    // Only an empty or missing value gives the default; text without digits, such as "abc", gives
    // 0.
    return text.isEmpty() ? defaultValue : WideAtoi(text);
}

bool CFileIni::WriteText(const QString& key, const QString& text)
{
    // A line break inside a value would turn the rest of it into lines of their own.
    if (path_.isEmpty() || section_.isEmpty() || key.isEmpty() || text.contains(u'\n') || text.contains(u'\r'))
        return false;
    if (pending_) {
        pending_->SetValue(section_, key, text);
        return true;
    }
    // A direct write never creates the file; Bind is what creates it.
    if (!QFile::exists(path_))
        return false;
    std::optional<IniDocument> document = LoadDocument(path_);
    if (!document)
        return false;
    document->SetValue(section_, key, text);
    // Written beside the file and renamed over it, so a crash never leaves half a settings file.
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(document->ToUtf16Bytes());
    return file.commit();
}

bool CFileIni::WriteInt(const QString& key, int value)
{
    return WriteText(key, QString::asprintf("%d", value));
}

int CFileIni::WideAtoi(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    long long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        // Stopping just past INT_MAX keeps the long long from overflowing while still letting
        // "-2147483648" reach INT_MIN exactly. For example, "99999999999" stops at 9999999999 and
        // is clamped to INT_MAX, and "  -12x" gives -12.
        if (value > (long long)std::numeric_limits<int>::max() + 1)
            break;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return int(value);
}

}  // namespace shell
