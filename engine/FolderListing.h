#pragma once
// The entries of one folder as the system has them, names that cannot be text set apart.
#include <QString>
#include <QStringList>

namespace engine {

struct FolderListing {
    QStringList names;       // every entry but "." and "..", in no particular order
    QStringList unreadable;  // names that are not valid in the file-name encoding, shown with U+FFFD
};

// Names whose bytes do not survive the conversion to text could not be opened again by the
// text path, so they are not mixed in with the others.
FolderListing ListFolder(const QString& folder);

}  // namespace engine
