#pragma once
// Operating-system facts: display name, free space, the mounted drives.
#include <QString>
#include <cstdint>
#include <map>
#include <vector>

namespace shell {

// A Windows version record, as a version query reports it.
struct WindowsVersion {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
    uint32_t platformId = 0;             // 1 Windows 9x, 2 NT
    uint32_t productType = 0;            // 1 workstation
    uint32_t processorArchitecture = 0;  // 9 = x64
    bool serverR2 = false;
};

// Drive types, numbered as the system's drive-type query numbers them.
enum DriveType : int {
    kDriveAll = -1,  // key of the list holding every drive
    kDriveUnknown = 0,
    kDriveNoRootDir = 1,
    kDriveRemovable = 2,
    kDriveFixed = 3,
    kDriveRemote = 4,
    kDriveOptical = 5,
    kDriveRamDisk = 6,
};

using DriveMap = std::map<int, std::vector<QString>>;

class CSysInfo {
public:
    virtual ~CSysInfo() = default;
    virtual void Reserved() { }

    // The distribution's PRETTY_NAME from os-release, or "unknown".
    static QString GetOsName();
    // The display name of a Windows version record, or "unknown".
    static QString WindowsVersionName(const WindowsVersion& v);
    // PRETTY_NAME of an os-release text, empty when absent.
    static QString PrettyNameFromOsRelease(const QString& osRelease);
};

// Free bytes of the file system holding `path` (the nearest existing ancestor when the path does
// not exist yet); 0 when unknown.
uint64_t GetVolumeFreeBytes(const QString& path);

// Mount points by drive type, read from the mount table; key -1 lists every drive.
void ListDrives(DriveMap& out);
// The same from a mount-table text, with a probe telling whether a block device is removable.
void ListDrivesFromMountTable(const QString& mounts, bool (*isRemovable)(const QString& device), DriveMap& out);

}  // namespace shell
