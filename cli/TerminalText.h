#pragma once
// Text from outside (file names, error texts) made safe to print on a terminal.
#include <QString>

namespace cli {

// Control characters (C0, DEL, C1) and the bidirectional overrides that could move the cursor,
// clear the screen, set the window title or disguise a name are shown as escapes: \x1b, \u202e.
// A backslash is doubled so an escape cannot be faked by a name.
QString TerminalSafe(const QString& text);

}  // namespace cli
