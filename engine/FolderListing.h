#pragma once
// The entries of one folder as the system has them, names that cannot be text set apart.
#include <QString>
#include <QStringList>

namespace engine {

struct FolderListing {
    QStringList names;       // every entry but "." and "..", in natural order (NaturalLess)
    QStringList unreadable;  // names that are not valid in the file-name encoding, shown with U+FFFD
};

// Names whose bytes do not survive the conversion to text could not be opened again by the
// text path, so they are not mixed in with the others.
FolderListing ListFolder(const QString& folder);

// Name order as people read it: runs of digits compare by their value ("file2" before "file10"),
// letters without regard to case; names equal that way fall back to plain text order.
bool NaturalLess(const QString& a, const QString& b);

}  // namespace engine
