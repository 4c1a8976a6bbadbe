#include "FolderListing.h"

#include <QFile>
#include <dirent.h>

namespace engine {

FolderListing ListFolder(const QString& folder)
{
    FolderListing listing;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return listing;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray raw(entry->d_name);
        if (raw == "." || raw == "..")
            continue;
        const QString name = QFile::decodeName(raw);
        if (QFile::encodeName(name) == raw)
            listing.names.append(name);
        else
            listing.unreadable.append(QString::fromUtf8(raw));
    }
    ::closedir(dir);
    return listing;
}

}  // namespace engine
