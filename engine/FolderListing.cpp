/*
 * Lists one folder with the POSIX directory calls, sets apart names that do not survive the
 * file-name encoding, and marks each entry as a folder, a link to a folder, or other. The names
 * are then ordered with NaturalLess, which walks both strings together, hands each pair of digit
 * runs to CompareNumbers, and compares other characters case-folded.
 */
#include "FolderListing.h"

#include <QFile>
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace engine {

FolderListing ListFolder(const QString& folder)
{
    FolderListing listing;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    // A folder that cannot be opened gives an empty listing.
    if (!dir)
        return listing;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray raw(entry->d_name);
        if (raw == "." || raw == "..")
            continue;
        const QString name = QFile::decodeName(raw);
        if (QFile::encodeName(name) != raw) {
            listing.unreadable.append(QString::fromUtf8(raw));
            continue;
        }
        listing.names.append(name);
        unsigned char type = entry->d_type;
        struct stat info { };
        // The entry is looked up only when the file system gives no type, and without following
        // links. If that look-up fails, the entry counts as neither a folder nor a link.
        if (type == DT_UNKNOWN && ::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0)
            type = S_ISDIR(info.st_mode) ? DT_DIR : (S_ISLNK(info.st_mode) ? DT_LNK : DT_REG);
        if (type == DT_DIR)
            listing.folders.insert(name);
        else if (type == DT_LNK && ::fstatat(::dirfd(dir), entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode))
            listing.folderLinks.insert(name);
    }
    ::closedir(dir);
    std::sort(listing.names.begin(), listing.names.end(), NaturalLess);
    std::sort(listing.unreadable.begin(), listing.unreadable.end(), NaturalLess);
    return listing;
}

namespace {

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// -1, 0 or 1 as the digit runs a[i..) and b[j..) compare by value; moves i and j past them.
int CompareNumbers(const QString& a, qsizetype& i, const QString& b, qsizetype& j)
{
    // Leading zeros are skipped but a final zero is kept, so "007" compares as "7" and "000" as
    // "0".
    while (i < a.size() && a[i] == u'0' && i + 1 < a.size() && IsDigit(a[i + 1]))
        ++i;
    while (j < b.size() && b[j] == u'0' && j + 1 < b.size() && IsDigit(b[j + 1]))
        ++j;
    const qsizetype startA = i, startB = j;
    while (i < a.size() && IsDigit(a[i]))
        ++i;
    while (j < b.size() && IsDigit(b[j]))
        ++j;
    if (i - startA != j - startB)  // more significant digits: larger
        return i - startA < j - startB ? -1 : 1;
    // Runs of equal length compare by character, which for digits matches their value.
    const int digits = QStringView(a).mid(startA, i - startA).compare(QStringView(b).mid(startB, j - startB));
    return digits < 0 ? -1 : (digits > 0 ? 1 : 0);
}

}  // namespace

bool NaturalLess(const QString& a, const QString& b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            if (const int order = CompareNumbers(a, i, b, j))
                return order < 0;
            continue;
        }
        const char32_t x = a[i].toCaseFolded().unicode(), y = b[j].toCaseFolded().unicode();
        if (x != y)
            return x < y;
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size())
        return j < b.size();  // the shorter rest comes first
    // Names that are equal up to case and zeros, like "a007" and "a7", fall back to plain UTF-16
    // order.
    return a < b;
}

}  // namespace engine
