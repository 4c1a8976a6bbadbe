/*
 * Checks where the program keeps its data folders and how it removes leftover temporary files. The
 * first test derives every expected path from the NORVALE_COMMON_APPDATA environment variable,
 * which must be set. The second fills a scratch folder with near-miss names and counts what the
 * cleanup deletes.
 */
#include "AppFolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace shell;

TEST(AppFolders, LiveUnderTheCommonApplicationDataFolder)
{
    const QString common = QString::fromUtf8(qgetenv("NORVALE_COMMON_APPDATA"));
    ASSERT_FALSE(common.isEmpty());
    EXPECT_EQ(AppFolders::ProgramDataFolder(), common + QStringLiteral("/NorvaleConv"));
    EXPECT_EQ(AppFolders::ModuleImageFolder(), common + QStringLiteral("/NorvaleConv/module-image"));
    EXPECT_EQ(AppFolders::ImageConfigPath(), common + QStringLiteral("/NorvaleConv/module-image/config_img.ini"));
    EXPECT_EQ(AppFolders::ErrorLogPath(), common + QStringLiteral("/NorvaleConv/module-image/Errorlog.txt"));
    // EnsureFolder must report success and leave the folder in place.
    EXPECT_TRUE(AppFolders::EnsureFolder(AppFolders::ModuleImageFolder()));
    EXPECT_TRUE(QDir(AppFolders::ModuleImageFolder()).exists());
    EXPECT_FALSE(AppFolders::ProgramFolder().isEmpty());
}

TEST(AppFolders, CleanUpDeletesOnlyMagickFiles)
{
    QTemporaryDir dir;
    for (const char* name :
         {"magick-abc", "magick-", "xmagick-1", "Magick-2", "magic-x", "config_img.ini", "Errorlog.txt"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("magick-dir")));

    // Only the two regular files whose names begin with the lowercase prefix magick- are removed,
    // the bare magick- included. The prefix is case-sensitive and must start the name, and a
    // directory carrying it is kept.
    EXPECT_EQ(AppFolders::CleanMagickTempFiles(dir.path()), 2);
    // QDir::Name sorts case-sensitively here, so names starting with uppercase letters come first.
    QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    EXPECT_EQ(left,
              (QStringList{QStringLiteral("Errorlog.txt"), QStringLiteral("Magick-2"), QStringLiteral("config_img.ini"),
                           QStringLiteral("magic-x"), QStringLiteral("magick-dir"), QStringLiteral("xmagick-1")}));
    // A folder that does not exist gives a count of 0.
    EXPECT_EQ(AppFolders::CleanMagickTempFiles(dir.filePath(QStringLiteral("missing"))), 0);
}
