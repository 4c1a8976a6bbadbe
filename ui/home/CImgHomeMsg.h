#pragma once
// Page 0, shown while nothing is listed: the drop area and the add buttons.
#include "IImgPart.h"

namespace ui {

class CEngineBridge;

class CImgHomeMsg : public IImgPart {
public:
    CImgHomeMsg(widgets::SCtrlPart* part, CEngineBridge& bridge);

    void OnInit() override;

private:
    CEngineBridge& bridge_;
    bool initialised_ = false;
};

}  // namespace ui
