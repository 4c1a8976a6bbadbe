#pragma once
// What a part window hands its messages to. Each operation returns true when it handled the
// message, which stops the window from offering it to the next part.
#include <cstdint>

namespace widgets {

class ISCtrlPartHandler {
public:
    virtual ~ISCtrlPartHandler() = default;
    // The part was (re)initialised: sent on creation and on every page switch.
    virtual void OnInit() { }
    virtual bool OnCommand(int code, int id) { return false; }
    // Messages from WM_USER up; `result` is the answer to a sent message.
    virtual bool OnUserMessage(unsigned message, uintptr_t wParam, intptr_t lParam, intptr_t& result) { return false; }
    virtual bool OnCopyData(uintptr_t wParam, intptr_t lParam) { return false; }
    virtual bool OnTimer(int id) { return false; }
};

}  // namespace widgets
