#pragma once
// The update check: compares the announced version with ours, asks the user, and starts the
// updater TovUp beside the program.
#include <QString>

class QWidget;

namespace ui {

// True only when the updater was started; the caller must then close the program without
// asking. `manual` reports a current version to the user.
bool CheckUpdate(QWidget* parent, const QString& baseAddress, bool manual);

// Makes the check act for another program file (its folder holds the updater it starts); empty
// text goes back to the running executable. Tests use it.
void SetUpdateProgramFile(const QString& path);

}  // namespace ui
