#pragma once
// The window messages between the engine, its worker threads and the main window. Only the
// engine and the window's bridge know these numbers; widgets see Qt signals.
#include "CImgTaskResult.h"
#include "MsgWindow.h"

#include <memory>

namespace engine {

constexpr unsigned UM_SHOW_BUSY = shell::WM_USER + 11;          // 1035: show the busy overlay (counted)
constexpr unsigned UM_HIDE_BUSY = shell::WM_USER + 12;          // 1036: hide the busy overlay (counted)
constexpr unsigned UM_ANALYSIS_DONE = shell::WM_USER + 23;      // 1047: every pending file analysed
constexpr unsigned UM_REFRESH_PROGRESS = shell::WM_USER + 109;  // 1133: repaint rows and overall progress
constexpr unsigned UM_FILE_CONVERTED = shell::WM_USER + 203;    // 1227: sent; wParam is a ResultSlot*
constexpr unsigned UM_IMPORT_QUEUED = shell::WM_USER + 204;     // 1228: new paths wait for analysis
constexpr unsigned UM_BATCH_FINISHED = shell::WM_USER + 932;    // 1956: no worker of a pool is active
constexpr unsigned UM_POOL_EMPTY = shell::WM_USER + 933;        // 1957: no worker of a pool is alive
constexpr unsigned WM_CLOSE_WINDOW = shell::WM_CLOSE;           // the window system's close request

// The result of message 1227 travels in its sender's slot: the receiver moves it out
// (TakeResult) and owns it from then on; a result nobody took is freed with the slot.
using ResultSlot = std::unique_ptr<CImgTaskResult>;

// Sends the result to `window`, blocking until it was handled or the window went away.
inline void SendResult(shell::WindowHandle window, ResultSlot result)
{
    shell::SendMessage(window, UM_FILE_CONVERTED, reinterpret_cast<uintptr_t>(&result), 0);
}

// The result carried by message 1227; null when the message carries none.
inline ResultSlot TakeResult(uintptr_t wParam)
{
    auto* slot = reinterpret_cast<ResultSlot*>(wParam);
    return slot ? std::move(*slot) : nullptr;
}

// Reads the result of message 1227 without taking it (null when it carries none).
inline const CImgTaskResult* PeekResult(uintptr_t wParam)
{
    auto* slot = reinterpret_cast<ResultSlot*>(wParam);
    return slot ? slot->get() : nullptr;
}

}  // namespace engine
