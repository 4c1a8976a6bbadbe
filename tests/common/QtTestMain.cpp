// Test entry point: a Qt application object for event loops, Qt's test mode for standard paths,
// and a private common application-data folder, so no test touches the user's real folders.
#include <QCoreApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir appData;
    qputenv("NORVALE_COMMON_APPDATA", appData.path().toUtf8());
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
