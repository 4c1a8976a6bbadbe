#pragma once
#include <QString>

namespace shell {

// $XDG_RUNTIME_DIR when it names a folder, else the temporary folder: where the single-instance
// lock and the start-up progress FIFO live.
QString RuntimeFolder();

}  // namespace shell
