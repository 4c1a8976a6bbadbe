#pragma once
// Finding and activating another program's top-level window on the X11 display. Without an
// X11 display nothing is ever found.
#include <QString>
#include <cstdint>

namespace shell {

using NativeWindow = uint64_t;  // an X11 window id; 0 = none

// Looks for a top-level window whose WM_CLASS (instance or class) equals `windowClass` and whose
// title equals `title`; retries every 100 ms until `timeoutMs` has passed. A time-out of 0 looks once.
NativeWindow FindWindowWait(const QString& windowClass, const QString& title, uint32_t timeoutMs);

// Shows, un-minimises and raises the window and asks the window manager to give it the focus.
bool ActivateWindow(NativeWindow window);

}  // namespace shell
