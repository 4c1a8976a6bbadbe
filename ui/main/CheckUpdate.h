#pragma once
// The update check: compares the announced version with ours, asks the user, and starts the
// updater TovUp beside the program.
#include <QString>

class QWidget;

namespace online {
struct UpdateOutcome;
}

namespace ui {

// True only when the updater was started; the caller must then close the program without
// asking. `manual` reports a current version to the user.
bool CheckUpdate(QWidget* parent, const QString& baseAddress, bool manual);

// Why no update can be offered from this base address (see online::UpdateSourceProblem); empty
// when one can.
QString UpdateUnavailableReason(const QString& baseAddress);

// The tip for what the last update did, in the interface language.
QString UpdateOutcomeText(const online::UpdateOutcome& outcome);
// Shows, once, the outcome the updater recorded for this start; nothing when there is none.
void ShowLastUpdateOutcome(QWidget* owner);

// Makes the check act for another program file (its folder holds the updater it starts); empty
// text goes back to the running executable. Tests use it.
void SetUpdateProgramFile(const QString& path);

}  // namespace ui
