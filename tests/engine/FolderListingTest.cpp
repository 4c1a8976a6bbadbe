// A folder's names come in the order people read them.
#include "FolderListing.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace engine;

// Every ordered pair of the list is compared, so NaturalLess must be true exactly when the first
// name sits earlier: this covers order, asymmetry and a false result for a name against itself
// across all 15 x 15 = 225 pairs.
TEST(FolderListing, NaturalOrder)
{
    // Digit runs compare by value: "file2b.png" comes before "file10.png" because 2 < 10, and 20
    // nines come before 1 followed by 20 zeros even though both exceed the largest 64-bit unsigned
    // value.
    const QStringList sorted = {
        QStringLiteral("a"),
        QStringLiteral("file"),
        QStringLiteral("file1.png"),
        QStringLiteral("File2.png"),
        QStringLiteral("file2b.png"),
        QStringLiteral("file10.png"),
        QStringLiteral("file010a"),
        QStringLiteral("file100"),
        QStringLiteral("img 7"),
        QStringLiteral("img007"),
        QStringLiteral("img99999999999999999999"),
        QStringLiteral("img100000000000000000000"),
        QStringLiteral("ä"),
        QStringLiteral("图片2"),
        QStringLiteral("图片12"),
    };
    // The message names both strings, because a bare true/false failure would not show which pair
    // broke.
    for (qsizetype i = 0; i < sorted.size(); ++i)
        for (qsizetype j = 0; j < sorted.size(); ++j)
            EXPECT_EQ(NaturalLess(sorted[i], sorted[j]), i < j)
                << sorted[i].toStdString() << " vs " << sorted[j].toStdString();
    // Names equal but for case or leading zeros still have one order.
    EXPECT_NE(NaturalLess(QStringLiteral("x1"), QStringLiteral("x01")),
              NaturalLess(QStringLiteral("x01"), QStringLiteral("x1")));
    EXPECT_NE(NaturalLess(QStringLiteral("A"), QStringLiteral("a")),
              NaturalLess(QStringLiteral("a"), QStringLiteral("A")));
}

// Regular files, a real folder and two links are mixed in one folder. Files and folders are
// expected to be sorted together rather than grouped.
TEST(FolderListing, ListsAFolderInNaturalOrder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList names;
    // The numbers are given out of natural order, so the expected listing cannot come from
    // creation order alone.
    for (int i : {5270, 74, 3, 12, 1000, 1})
        names.append(QStringLiteral("f%1.png").arg(i));
    for (const QString& name : names) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QDir().mkdir(dir.filePath(QStringLiteral("f20")));
    // The link is made after f20 exists, so it points at a real folder.
    QFile::link(dir.filePath(QStringLiteral("f20")), dir.filePath(QStringLiteral("to-folder")));
    QFile::link(dir.filePath(QStringLiteral("f3.png")), dir.filePath(QStringLiteral("to-file")));
    // Links appear in names under their own names. Only to-folder counts as a folder link, and the
    // link to a file is in neither set.
    const FolderListing listing = ListFolder(dir.path());
    EXPECT_EQ(listing.names,
              (QStringList{"f1.png", "f3.png", "f12.png", "f20", "f74.png", "f1000.png", "f5270.png", "to-file",
                           "to-folder"}));
    // folders holds the real folder only, so a folder link is not treated as a plain folder.
    EXPECT_EQ(listing.folders, QSet<QString>{"f20"});
    EXPECT_EQ(listing.folderLinks, QSet<QString>{"to-folder"});
}
