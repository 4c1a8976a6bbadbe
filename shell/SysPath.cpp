/*
 * Resolves special folders from environment variables or Qt's standard paths and normalises them
 * to end in "/". JoinPath adds a slash only where one is missing.
 */
#include "SysPath.h"

#include <QDir>
#include <QStandardPaths>

namespace shell {

QString JoinPath(const QString& folder, const QString& name)
{
    QString joined = folder;
    // JoinPath("", "a") gives "a", and JoinPath("/x/", "a") gives "/x/a".
    if (!joined.isEmpty() && !joined.endsWith(u'/'))
        joined += u'/';
    return joined + name;
}

namespace {

QString EnvFolder(const char* name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

QString CommonAppDataFolder()
{
    QString folder = EnvFolder("NORVALE_COMMON_APPDATA");
    // An empty variable counts as unset, so the next source is tried.
    if (folder.isEmpty())
        folder = EnvFolder("XDG_DATA_HOME");
    if (folder.isEmpty()) {
        const QString home = QDir::homePath();
        // Without a home folder there is no fallback, and the caller gets empty text.
        if (home.isEmpty())
            return {};
        folder = JoinPath(home, QStringLiteral(".local/share"));
    }
    return folder;
}

}  // namespace

QString CSysSpecialFolder::GetSpecialFolder(SpecialFolder id)
{
    QString folder;
    switch (id) {
    case SpecialFolder::CommonAppData:
        folder = CommonAppDataFolder();
        break;
    case SpecialFolder::Desktop:
        folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        break;
    }
    // An empty result stays empty rather than becoming "/".
    if (folder.isEmpty())
        return {};
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

}  // namespace shell
