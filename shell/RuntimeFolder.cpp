/*
 * Picks $XDG_RUNTIME_DIR when it is set and is an existing folder, otherwise Qt's temporary
 * folder.
 */
#include "RuntimeFolder.h"

#include <QDir>
#include <QFileInfo>

namespace shell {

QString RuntimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime;
    return QDir::tempPath();
}

}  // namespace shell
