#pragma once
// What a part window hands its life to: the part's controls are wired up and filled in OnInit.

namespace widgets {

class ISCtrlPartHandler {
public:
    virtual ~ISCtrlPartHandler() = default;
    // The part was (re)initialised: on creation and on every page switch.
    virtual void OnInit() { }
};

}  // namespace widgets
