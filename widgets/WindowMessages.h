#pragma once
// The window-message numbers that windows and their parts exchange.
#include <cstdint>

namespace widgets {

constexpr unsigned WM_CLOSE = 0x0010;
constexpr unsigned WM_COPYDATA = 0x004A;
constexpr unsigned WM_INITDIALOG = 0x0110;
constexpr unsigned WM_COMMAND = 0x0111;
constexpr unsigned WM_TIMER = 0x0113;
constexpr unsigned WM_USER = 0x0400;

// WM_COPYDATA's lParam points to one of these: a caller's value and `size` bytes at `data`, valid
// for the duration of the (synchronous) message only.
struct CopyDataStruct {
    uintptr_t value = 0;
    uint32_t size = 0;
    const void* data = nullptr;
};

// A WM_COMMAND's wParam: notification code in the high word, command id in the low word.
constexpr uintptr_t MakeCommand(int code, int id)
{
    return (uintptr_t(uint16_t(code)) << 16) | uint16_t(id);
}
constexpr int CommandCode(uintptr_t wParam)
{
    return int((wParam >> 16) & 0xFFFF);
}
constexpr int CommandId(uintptr_t wParam)
{
    return int(wParam & 0xFFFF);
}

}  // namespace widgets
