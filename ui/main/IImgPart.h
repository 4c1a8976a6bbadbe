#pragma once
// A page of the main window: a part handler plus what the page manager and the engine ask of a
// page. The operations beyond the part handler do nothing unless a page needs them.
#include "CIAdapterData.h"
#include "CImgParam.h"
#include "ISCtrlPartHandler.h"

namespace widgets {
class SCtrlPart;
}

namespace ui {

class IImgPart : public widgets::ISCtrlPartHandler {
public:
    explicit IImgPart(widgets::SCtrlPart* part)
        : part_(part)
    {
    }
    ~IImgPart() override = default;

    // After any change of the settings record or the file list.
    virtual void Refresh() { }
    // The file rows the page shows.
    virtual void SetRows(engine::CIAdapterData& rows) { }
    // The settings record the page edits (owned by the engine, outlives the page).
    virtual void SetSettings(engine::CImgParam* settings) { settings_ = settings; }
    // A batch starts (true) or ends (false).
    virtual void SetRunning(bool running) { }
    virtual void UpdateTotalProgress() { }
    // The window's progress timer (every 400 ms), while the page is the current one.
    virtual void OnProgressTick() { }

    widgets::SCtrlPart* Part() const { return part_; }

protected:
    widgets::SCtrlPart* part_;
    engine::CImgParam* settings_ = nullptr;
};

}  // namespace ui
