#pragma once
// Crash capture for a process: loads the crash-catch module from `folder` (the program folder
// when empty) and registers the crash observer with it. The loader and the observer live until
// the process ends; only the first call does anything, later ones return its result.
#include <QString>

namespace online {

// True when the module was loaded and the observer registered.
bool StartCrashCapture(const QString& folder = QString());
// Why the module could not be used, in the user's language at the time of the call; empty when
// crash capture started (or was never asked to).
QString CrashCaptureFailure();

}  // namespace online
