#pragma once
// Shows a file selected in its folder: the desktop's file manager through the freedesktop
// FileManager1 ShowItems call; when no file manager answers, the folder is opened instead.
#include <QString>

namespace ui {

// Returns at once; the answer of the file manager is awaited by the event loop.
void ShowInFolder(const QString& path);

}  // namespace ui
