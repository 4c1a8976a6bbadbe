#pragma once
// Page 0, shown while nothing is listed: the add buttons, the drop area and its drop target.
#include "CImgHomeUI.h"

#include <QStringList>

namespace ui {

class CEngineBridge;

class CImgHomeMsg : public CImgHomeUI {
public:
    CImgHomeMsg(widgets::SCtrlPart* part, CEngineBridge& bridge);

    void OnInit() override;
    // The dropped paths: imported unless a conversion runs (the busy tip says so).
    void OnDrop(const QStringList& paths);

private:
    CEngineBridge& bridge_;
    bool initialised_ = false;
};

}  // namespace ui
