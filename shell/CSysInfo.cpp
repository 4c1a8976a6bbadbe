/*
 * Gives operating-system facts: the distribution name from an os-release file, a display name for
 * a Windows version record, the free space under a path, and the mounted drives grouped by drive
 * type. ListDrives reads /proc/self/mounts and leaves parsing to ListDrivesFromMountTable. That
 * function classifies each line by file-system type and device, and asks the given probe whether a
 * block device is removable.
 */
#include "CSysInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <sys/statvfs.h>

namespace shell {

namespace {

// One row of the version table: the name for productType 1 and the name for any other product
// type.
struct NamedVersion {
    uint32_t major;
    uint32_t minor;
    const char* workstation;
    const char* other;
};

const NamedVersion kNtVersions[] = {
    {5, 0, "Microsoft Windows 2000", "Microsoft Windows 2000"},
    {5, 1, "Microsoft Windows XP", "Microsoft Windows XP"},
    {6, 0, "Microsoft Windows Vista", "Microsoft Windows Server 2008"},
    {6, 1, "Microsoft Windows 7", "Microsoft Windows Server 2008 R2"},
    {6, 2, "Microsoft Windows 8", "Microsoft Windows Server 2012"},
    {6, 3, "Microsoft Windows 8.1", "Microsoft Windows Server 2012 R2"},
    {10, 0, "Microsoft Windows 10", "Microsoft Windows Server 2016 Technical Preview"},
};

QString ReadTextFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

}  // namespace

QString CSysInfo::WindowsVersionName(const WindowsVersion& v)
{
    // The build number is checked first, whatever major and minor say.
    if (v.build >= 21996)
        return QStringLiteral("Microsoft Windows 11");
    const bool workstation = v.productType == 1;
    if (v.major == 4) {
        if (v.minor == 0 && v.platformId == 2)
            return QStringLiteral("Microsoft Windows NT 4.0");
        if (v.minor == 0 && v.platformId == 1)
            return QStringLiteral("Microsoft Windows 95");
        if (v.minor == 10)
            return QStringLiteral("Microsoft Windows 98");
        if (v.minor == 90)
            return QStringLiteral("Microsoft Windows Me");
    }
    // Version 5.2 is split by product type and processor: a workstation on architecture 9 gets the
    // x64 name, and anything else gets a server name chosen by serverR2.
    if (v.major == 5 && v.minor == 2) {
        if (workstation && v.processorArchitecture == 9)
            return QStringLiteral("Microsoft Windows XP Professional x64 Edition");
        return v.serverR2 ? QStringLiteral("Microsoft Windows Server 2003 R2")
                          : QStringLiteral("Microsoft Windows Server 2003");
    }
    // For 6.1 with productType 1 the row's workstation name is used, and for any other productType
    // its other name; pairs not in the table give "unknown".
    for (const NamedVersion& named : kNtVersions) {
        if (named.major == v.major && named.minor == v.minor)
            return QString::fromLatin1(workstation ? named.workstation : named.other);
    }
    return QStringLiteral("unknown");
}

QString CSysInfo::PrettyNameFromOsRelease(const QString& osRelease)
{
    static const QRegularExpression line(QStringLiteral("^PRETTY_NAME=(.*)$"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(osRelease);
    if (!match.hasMatch())
        return {};
    QString value = match.captured(1).trimmed();
    // Only a matching pair of outer quotes is stripped, so PRETTY_NAME="Example 1" gives Example
    // 1; a value whose closing quote differs from its opening one is kept as it is.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value;
}

QString CSysInfo::GetOsName()
{
    // The file under /usr/lib is read only when the one under /etc gives no name.
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        const QString name = PrettyNameFromOsRelease(ReadTextFile(QString::fromLatin1(path)));
        if (!name.isEmpty())
            return name;
    }
    return QStringLiteral("unknown");
}

uint64_t GetVolumeFreeBytes(const QString& path)
{
    if (path.isEmpty())
        return 0;
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Climbs to the nearest existing ancestor, so a missing "/home/u/new/dir" is measured at
    // "/home/u" when only that exists. The root is its own parent, so the climb ends there with 0.
    while (!QFileInfo::exists(existing)) {
        const QString parent = QFileInfo(existing).path();
        if (parent == existing)
            return 0;
        existing = parent;
    }
    struct statvfs info { };
    if (statvfs(QFile::encodeName(existing).constData(), &info) != 0)
        return 0;
    // All free blocks of the volume, not only those left to unprivileged users.
    return uint64_t(info.f_bfree) * uint64_t(info.f_frsize);
}

namespace {

// The mount table escapes blanks and a few other characters as \ooo.
QString UnescapeMountField(const QString& field)
{
    QString out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        // An escape needs three characters after the backslash that parse as octal: my\040disk
        // becomes "my disk". Any other backslash is copied as it is.
        if (field[i] == u'\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += QChar(code);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

int TypeOfMount(const QString& device, const QString& fsType, bool (*isRemovable)(const QString&))
{
    static const QStringList remote = {QStringLiteral("nfs"),   QStringLiteral("nfs4"),  QStringLiteral("cifs"),
                                       QStringLiteral("smb3"),  QStringLiteral("smbfs"), QStringLiteral("fuse.sshfs"),
                                       QStringLiteral("sshfs"), QStringLiteral("ceph"),  QStringLiteral("glusterfs"),
                                       QStringLiteral("afs"),   QStringLiteral("9p")};
    // File-system types are checked before the device name, so only the remaining /dev/ mounts can
    // become removable or fixed. A null probe makes every such device fixed.
    if (remote.contains(fsType))
        return kDriveRemote;
    if (fsType == u"iso9660" || fsType == u"udf")
        return kDriveOptical;
    if (fsType == u"tmpfs" || fsType == u"ramfs")
        return kDriveRamDisk;
    if (device.startsWith(u"/dev/"))
        return isRemovable && isRemovable(device) ? kDriveRemovable : kDriveFixed;
    return kDriveUnknown;
}

bool BlockDeviceIsRemovable(const QString& device)
{
    // /dev/sdb1 -> /sys/class/block/sdb1 -> its disk's "removable" flag.
    const QString name = QFileInfo(device).fileName();
    // canonicalFilePath follows the class link into the device tree; it is empty when no such
    // block device exists.
    QString sysPath = QFileInfo(QStringLiteral("/sys/class/block/") + name).canonicalFilePath();
    if (sysPath.isEmpty())
        return false;
    // At most two folders are tried, the device's own and then its parent; the device counts as
    // removable only when the flag reads "1".
    for (int depth = 0; depth < 2; ++depth) {
        QFile flag(sysPath + QStringLiteral("/removable"));
        if (flag.open(QIODevice::ReadOnly))
            return flag.readAll().trimmed() == "1";
        sysPath = QFileInfo(sysPath).path();  // a partition's parent is its disk
    }
    return false;
}

}  // namespace

void ListDrivesFromMountTable(const QString& mounts, bool (*isRemovable)(const QString&), DriveMap& out)
{
    const QStringList lines = mounts.split(u'\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const QStringList fields = line.split(u' ', Qt::SkipEmptyParts);
        // The fields are device, mount point and file-system type; shorter lines are skipped.
        if (fields.size() < 3)
            continue;
        const QString device = UnescapeMountField(fields[0]);
        const int type = TypeOfMount(device, fields[2], isRemovable);
        if (type == kDriveUnknown)
            continue;  // kernel and virtual file systems are not drives
        QString root = UnescapeMountField(fields[1]);
        // "/media/usb" becomes "/media/usb/", while "/" stays as it is.
        if (!root.endsWith(u'/'))
            root += u'/';
        // out is appended to and never cleared, so a mount point listed twice appears twice.
        out[type].push_back(root);
        out[kDriveAll].push_back(root);
    }
}

void ListDrives(DriveMap& out)
{
    ListDrivesFromMountTable(ReadTextFile(QStringLiteral("/proc/self/mounts")), BlockDeviceIsRemovable, out);
}

}  // namespace shell
