// Entry point of widget tests: a Qt widget application (run on the offscreen platform), the
// program's layouts registered, Qt's test mode for standard paths and a private common
// application-data folder, so no test touches the user's real folders; the machine counts as online.
#include "Layouts.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir appData;
    qputenv("NORVALE_COMMON_APPDATA", appData.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);  // as the program: web views need it
    QApplication app(argc, argv);
    ui::RegisterLayouts();
    return RUN_ALL_TESTS();
}
