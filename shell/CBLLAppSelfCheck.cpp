/*
 * Counts the installation as complete only when the program data folder is known, is a folder and
 * holds config.ini.
 */
#include "CBLLAppSelfCheck.h"

#include "AppFolders.h"
#include "SysPath.h"

#include <QFileInfo>

namespace shell {

bool CBLLAppSelfCheck::Check()
{
    const QString folder = AppFolders::ProgramDataFolder();
    return !folder.isEmpty() && QFileInfo(folder).isDir() &&
        QFileInfo(JoinPath(folder, QStringLiteral("config.ini"))).isFile();
}

}  // namespace shell
