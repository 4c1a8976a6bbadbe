/*
 * Derives the program's paths from one another: the imaging module's folder sits under the program
 * data folder, and its config and error-log paths sit under that. An unknown common folder
 * therefore leaves both the data folder and the module folder empty. It also removes the imaging
 * module's leftover temporary files.
 */
#include "AppFolders.h"

#include "SysPath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace shell {

QString AppFolders::ProgramFolder()
{
    // Without an application object, the executable's folder comes from the /proc/self/exe link.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).path();
}

QString AppFolders::ProgramDataFolder()
{
    const QString common = GetSpecialFolder(SpecialFolder::CommonAppData);
    return common.isEmpty() ? QString() : JoinPath(common, QStringLiteral("NorvaleConv"));
}

QString AppFolders::ModuleImageFolder()
{
    const QString data = ProgramDataFolder();
    return data.isEmpty() ? QString() : JoinPath(data, QStringLiteral("module-image"));
}

QString AppFolders::ImageConfigPath()
{
    return JoinPath(ModuleImageFolder(), QStringLiteral("config_img.ini"));
}

QString AppFolders::ErrorLogPath()
{
    return JoinPath(ModuleImageFolder(), QStringLiteral("Errorlog.txt"));
}

bool AppFolders::EnsureFolder(const QString& folder)
{
    // An empty path is refused; mkpath also returns true when the folder already exists.
    return !folder.isEmpty() && QDir().mkpath(folder);
}

int AppFolders::CleanMagickTempFiles(const QString& folder)
{
    if (folder.isEmpty())
        return 0;
    const QDir dir(folder);
    int deleted = 0;
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (name.size() < 7 || !name.startsWith(QStringLiteral("magick-"), Qt::CaseSensitive))
            continue;
        const QString path = dir.filePath(name);
        if (QFileInfo(path).isDir())
            continue;  // a symlink to a folder is not ours to follow
        // Only successful removals are counted; a file that cannot be removed is skipped.
        if (QFile::remove(path))
            ++deleted;
    }
    return deleted;
}

}  // namespace shell
