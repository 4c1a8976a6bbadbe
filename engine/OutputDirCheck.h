#pragma once
// The output folder check made before a batch starts (writable, at least 100 MiB free,
// otherwise the fixed drive with the most free space is offered) and the open-folder command.
#include "CImgParam.h"
#include "DiskInfo.h"
#include "IEngineUi.h"

#include <QString>

namespace engine {

constexpr uint64_t kMinFreeBytes = 100ull << 20;

// True when the folder (with the "Norvale" sub-folder when asked) can be used. Otherwise a
// dialog may offer a recommended drive; confirming it replaces `dir` and returns true. Without
// `strict`, a folder that is only short of space returns false without asking.
bool CheckOutputDir(QString& dir, bool strict, bool createSubFolder, IEngineUi& ui,
                    IDiskInfo& disks = SystemDiskInfo());

// Checks and creates the output folder, then shows it in the file manager (or says it is missing).
void OpenOutputFolder(CImgParam& param, IEngineUi& ui, IDiskInfo& disks = SystemDiskInfo());

// True when a file can be created in the folder (probed with "test", "test(1)"... and removed).
bool FolderIsWritable(const QString& folder);

}  // namespace engine
