/*
 * Checks path joining and the special-folder lookup. JoinPath puts one slash between a folder and
 * a name, and GetSpecialFolder returns folders ending in a slash, taken from environment variables
 * where they are set.
 */
#include "SysPath.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace shell;

TEST(SysPath, JoinPath)
{
    struct Case {
        const char* folder;
        const char* name;
        const char* joined;
    };
    // An empty folder gives the name alone, and a folder already ending in a slash does not get a
    // second one. An empty name still leaves the folder with its slash.
    const Case cases[] = {
        {"", "a", "a"},
        {"/x", "y", "/x/y"},
        {"/x/", "y", "/x/y"},
        {"/", "y", "/y"},
        {"/x", "", "/x/"},
        // A backslash is an ordinary character of a Linux file name and stays as it is.
        {"/a\\b", "c\\d", "/a\\b/c\\d"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JoinPath(QString::fromUtf8(c.folder), QString::fromUtf8(c.name)), QString::fromUtf8(c.joined))
            << c.folder << " + " << c.name;
}

// The variable is read on every call: with or without a trailing slash it gives one slash, and
// once it is unset XDG_DATA_HOME is used instead. Both variables are put back at the end; the
// checks are EXPECTs, so a failure still reaches that restore.
TEST(SysPath, CommonAppDataFollowsTheEnvironment)
{
    const QByteArray saved = qgetenv("NORVALE_COMMON_APPDATA");
    QTemporaryDir dir;
    qputenv("NORVALE_COMMON_APPDATA", dir.path().toUtf8());
    EXPECT_EQ(GetSpecialFolder(SpecialFolder::CommonAppData), dir.path() + u'/');

    qputenv("NORVALE_COMMON_APPDATA", (dir.path() + u'/').toUtf8());
    EXPECT_EQ(GetSpecialFolder(SpecialFolder::CommonAppData), dir.path() + u'/');

    qunsetenv("NORVALE_COMMON_APPDATA");
    const QByteArray xdg = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", "/tmp/xdg-data");
    EXPECT_EQ(GetSpecialFolder(SpecialFolder::CommonAppData), QStringLiteral("/tmp/xdg-data/"));
    qputenv("XDG_DATA_HOME", xdg);
    qputenv("NORVALE_COMMON_APPDATA", saved);
}

TEST(SysPath, DesktopEndsInASeparator)
{
    const QString desktop = GetSpecialFolder(SpecialFolder::Desktop);
    ASSERT_FALSE(desktop.isEmpty());
    EXPECT_TRUE(desktop.endsWith(u'/'));
}
