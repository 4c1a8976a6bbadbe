#pragma once

#include <QString>

namespace ui {

// The window program from start to end: process limits, the application, translations and
// styles, the single-instance decision, the installation self-check, the main window, and the
// teardown. Returns the process's exit code.
int RunProgram(int argc, char** argv);

// The address opened by "下载软件" when the installation is incomplete: $NORVALE_PRODUCT_PAGE,
// else the address the build was configured with (empty when none).
QString ProductPageAddress();

}  // namespace ui
