#pragma once
// The window system's message numbers, the one place they are defined. Only the message layer
// (MsgWindow), the engine's messages (EngineMessages.h) and the window's bridge to the engine use
// them; widgets and dialogs see Qt signals and timers.
#include <cstdint>

namespace shell {

constexpr unsigned WM_CLOSE = 0x0010;
constexpr unsigned WM_COPYDATA = 0x004A;
constexpr unsigned WM_TIMER = 0x0113;
constexpr unsigned WM_USER = 0x0400;

// WM_COPYDATA's lParam points to one of these: a caller's value and `size` bytes at `data`, valid
// for the duration of the (synchronous) message only.
struct CopyDataStruct {
    uintptr_t value = 0;
    uint32_t size = 0;
    const void* data = nullptr;
};

}  // namespace shell
