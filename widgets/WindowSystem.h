#pragma once
// Facts about the window system the program's windows draw for.

namespace widgets {

// True when translucent windows are composited: always on Wayland, on X11 when a compositing
// manager owns the _NET_WM_CM_S<screen> selection; false on the offscreen platform.
bool HasCompositor();

}  // namespace widgets
