#pragma once
// Window messages between threads. A window is an object with a handle, an owning thread (the
// one that created it, which must run a Qt event loop) and a HandleMessage operation.
// PostMessage queues a message to the owning thread; SendMessage from another thread blocks until
// the owning thread has handled it and returns the handler's result, or returns 0 at once when the
// window is destroyed meanwhile; SendMessage on the owning thread calls the handler directly.
#include "WindowMessages.h"

#include <cstdint>
#include <memory>

namespace shell {

using WindowHandle = uint64_t;  // 0 = no window

class CMsgWindow {
public:
    CMsgWindow();
    // Must run on the owning thread. Pending sends to this window return 0; queued posts are dropped.
    virtual ~CMsgWindow();
    CMsgWindow(const CMsgWindow&) = delete;
    CMsgWindow& operator=(const CMsgWindow&) = delete;

    WindowHandle Handle() const { return handle_; }

    // Runs on the owning thread. Timers arrive as WM_TIMER with the timer id in wParam.
    virtual intptr_t HandleMessage(unsigned message, uintptr_t wParam, intptr_t lParam) = 0;

private:
    WindowHandle handle_ = 0;
};

// False when the handle names no living window (the message is then dropped).
bool PostMessage(WindowHandle window, unsigned message, uintptr_t wParam, intptr_t lParam);
// The handler's result, or 0 when the handle names no living window or it is destroyed while waiting.
intptr_t SendMessage(WindowHandle window, unsigned message, uintptr_t wParam, intptr_t lParam);
// From now on sends to the window (from any thread) return 0 at once, and those waiting are
// answered 0 without being handled; posts still arrive. Call on the owning thread before joining threads that may
// be blocked sending to it. Only sends are refused; the window stays alive.
void RefuseSends(WindowHandle window);
bool IsWindow(WindowHandle window);
// How many sends from other threads wait for the window to handle them.
size_t PendingSends(WindowHandle window);

// Periodic WM_TIMER messages with `id`; setting an existing id restarts it with the new period.
bool SetTimer(WindowHandle window, unsigned id, unsigned periodMs);
bool KillTimer(WindowHandle window, unsigned id);

}  // namespace shell
