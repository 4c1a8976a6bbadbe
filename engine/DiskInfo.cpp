/*
 * Backs IDiskInfo with the shell's volume and drive queries; SystemDiskInfo hands every caller the
 * same function-local static instance.
 */
#include "DiskInfo.h"

namespace engine {

namespace {

class SystemDisks : public IDiskInfo {
public:
    uint64_t FreeBytes(const QString& path) override { return shell::GetVolumeFreeBytes(path); }
    shell::DriveMap Drives() override
    {
        shell::DriveMap drives;
        shell::ListDrives(drives);
        return drives;
    }
};

}  // namespace

IDiskInfo& SystemDiskInfo()
{
    static SystemDisks disks;
    return disks;
}

}  // namespace engine
