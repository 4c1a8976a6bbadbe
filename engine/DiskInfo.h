#pragma once
// Free space and the list of drives, from the system; tests substitute their own numbers.
#include "CSysInfo.h"

#include <QString>
#include <cstdint>

namespace engine {

class IDiskInfo {
public:
    virtual ~IDiskInfo() = default;
    virtual uint64_t FreeBytes(const QString& path) = 0;
    virtual shell::DriveMap Drives() = 0;
};

IDiskInfo& SystemDiskInfo();

}  // namespace engine
