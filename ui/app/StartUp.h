#pragma once

#include <QString>
#include <QStringList>

namespace ui {

// The window program from start to end: process limits, the application, translations and
// styles, the single-instance decision, the installation self-check, the main window, and the
// teardown. Returns the process's exit code.
int RunProgram(int argc, char** argv);

// The address opened by "下载软件" when the installation is incomplete: $NORVALE_PRODUCT_PAGE,
// else the address the build was configured with (empty when none).
QString ProductPageAddress();

// The files and folders named on the command line ("Open with" of the desktop, or a shell),
// made absolute against `workingDir` (the folder the program was started in): those that exist,
// cleaned, and those that do not, as given. Local file addresses (file://) count as paths.
struct CommandLineFiles {
    QStringList existing;
    QStringList missing;
};
CommandLineFiles ResolveCommandLineFiles(const QStringList& arguments, const QString& workingDir);

// The one tip's lines naming paths that do not exist: a few by name, the rest counted.
QString MissingFilesText(const QStringList& missing);

}  // namespace ui
