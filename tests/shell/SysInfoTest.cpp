/*
 * Checks the system-information helpers against fixed inputs where it can: the Windows version
 * naming table, the PRETTY_NAME lookup in os-release text, free space on a volume, and drive
 * classification from mount-table text with an injected removability test. The last three also
 * make one call against the running system. Those calls only check for a non-empty or non-zero
 * result, since the real values differ from machine to machine.
 */
#include "CSysInfo.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace shell;

// Each case pairs a version record with the name expected for it. Three records begin 5, 2, 3790
// and differ only in later fields, so the name is chosen on more than the first three values. The
// last case is a version the table does not know, and it must give "unknown".
TEST(SysInfo, WindowsVersionNames)
{
    struct Case {
        WindowsVersion version;
        const char* name;
    };
    const Case cases[] = {
        {{10, 0, 22000, 2, 1}, "Microsoft Windows 11"},
        {{10, 0, 22631, 2, 3}, "Microsoft Windows 11"},
        {{10, 0, 19045, 2, 1}, "Microsoft Windows 10"},
        {{10, 0, 17763, 2, 3}, "Microsoft Windows Server 2016 Technical Preview"},
        {{6, 1, 7601, 2, 1}, "Microsoft Windows 7"},
        {{6, 3, 9600, 2, 2}, "Microsoft Windows Server 2012 R2"},
        {{5, 2, 3790, 2, 1, 9}, "Microsoft Windows XP Professional x64 Edition"},
        {{5, 2, 3790, 2, 3, 0, true}, "Microsoft Windows Server 2003 R2"},
        {{5, 2, 3790, 2, 3}, "Microsoft Windows Server 2003"},
        {{4, 0, 950, 1, 1}, "Microsoft Windows 95"},
        {{4, 0, 1381, 2, 1}, "Microsoft Windows NT 4.0"},
        {{4, 90, 3000, 1, 1}, "Microsoft Windows Me"},
        {{7, 0, 100, 2, 1}, "unknown"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CSysInfo::WindowsVersionName(c.version), QString::fromLatin1(c.name)) << c.name;
}

// A quoted PRETTY_NAME value loses its quotes and an unquoted one is taken as it stands. Text
// without that key gives an empty name rather than falling back to NAME.
TEST(SysInfo, OsNameFromOsRelease)
{
    EXPECT_EQ(CSysInfo::PrettyNameFromOsRelease(
                  QStringLiteral("NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n")),
              QStringLiteral("Debian GNU/Linux 12 (bookworm)"));
    EXPECT_EQ(CSysInfo::PrettyNameFromOsRelease(QStringLiteral("PRETTY_NAME=Plain\n")), QStringLiteral("Plain"));
    EXPECT_TRUE(CSysInfo::PrettyNameFromOsRelease(QStringLiteral("NAME=x\n")).isEmpty());
    EXPECT_FALSE(CSysInfo::GetOsName().isEmpty());
}

TEST(SysInfo, FreeBytesOfExistingAndNotYetCreatedPaths)
{
    QTemporaryDir dir;
    const uint64_t free = GetVolumeFreeBytes(dir.path());
    // Measures the volume holding a temporary directory that exists, so a zero here means the
    // lookup failed.
    EXPECT_GT(free, 0u);
    // An output folder that does not exist yet is measured on its nearest existing ancestor.
    EXPECT_GT(GetVolumeFreeBytes(dir.path() + QStringLiteral("/not/yet/there")), 0u);
    // An empty path gives zero instead of measuring some default location.
    EXPECT_EQ(GetVolumeFreeBytes(QString()), 0u);
}

namespace {
// Stands in for the removable-device check, so that only the /dev/sdb1 line of the table below
// counts as removable, whatever disks the machine has.
bool SdbIsRemovable(const QString& device)
{
    return device.startsWith(QStringLiteral("/dev/sdb"));
}
}  // namespace

TEST(SysInfo, DrivesFromTheMountTable)
{
    // In the mount table, a space inside a mount point is written as the \040 escape. The proc and
    // sysfs lines are not drives, tmpfs counts as a RAM disk, nfs4 as remote and iso9660 as
    // optical; the rest are fixed or removable by the device check.
    const QString mounts = QStringLiteral("/dev/vda1 / ext4 rw 0 0\n"
                                          "proc /proc proc rw 0 0\n"
                                          "tmpfs /run tmpfs rw 0 0\n"
                                          "/dev/sdb1 /media/usb\\040stick vfat rw 0 0\n"
                                          "server:/export /mnt/nfs nfs4 rw 0 0\n"
                                          "/dev/sr0 /media/cdrom iso9660 ro 0 0\n"
                                          "sysfs /sys sysfs rw 0 0\n");
    DriveMap drives;
    ListDrivesFromMountTable(mounts, SdbIsRemovable, drives);
    EXPECT_EQ(drives[kDriveFixed], std::vector<QString>{QStringLiteral("/")});
    // The \040 in the USB line's mount point comes back decoded as a space. Every mount point but
    // the root gains a trailing slash.
    EXPECT_EQ(drives[kDriveRemovable], std::vector<QString>{QStringLiteral("/media/usb stick/")});
    EXPECT_EQ(drives[kDriveRemote], std::vector<QString>{QStringLiteral("/mnt/nfs/")});
    EXPECT_EQ(drives[kDriveOptical], std::vector<QString>{QStringLiteral("/media/cdrom/")});
    EXPECT_EQ(drives[kDriveRamDisk], std::vector<QString>{QStringLiteral("/run/")});
    EXPECT_EQ(drives[kDriveAll].size(), 5u);  // every drive, in table order; proc and sysfs are not drives
    EXPECT_EQ(drives[kDriveAll].front(), QStringLiteral("/"));

    DriveMap real;
    ListDrives(real);
    EXPECT_FALSE(real[kDriveAll].empty());
}
