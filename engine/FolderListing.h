#pragma once
// The entries of one folder as the system has them, names that cannot be text set apart.
#include <QSet>
#include <QString>
#include <QStringList>

namespace engine {

struct FolderListing {
    QStringList names;          // every entry but "." and "..", in natural order (NaturalLess)
    QStringList unreadable;     // names that are not valid in the file-name encoding, shown with U+FFFD
    QSet<QString> folders;      // names of real sub-folders
    QSet<QString> folderLinks;  // names of links that lead to a folder
};

// Names whose bytes do not survive the conversion to text could not be opened again by the
// text path, so they are not mixed in with the others. The kind of each entry comes with the
// listing where the file system gives it, so a folder of thousands of files costs no look-up
// per file.
FolderListing ListFolder(const QString& folder);

// Name order as people read it: runs of digits compare by their value ("file2" before "file10"),
// letters without regard to case; names equal that way fall back to plain text order.
bool NaturalLess(const QString& a, const QString& b);

}  // namespace engine
