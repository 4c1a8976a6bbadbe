#include "CImgHomeMsg.h"

namespace ui {

CImgHomeMsg::CImgHomeMsg(widgets::SCtrlPart* part, CEngineBridge& bridge) : IImgPart(part), bridge_(bridge) {}

void CImgHomeMsg::OnInit()
{
    if (initialised_)
        return;
    initialised_ = true;
}

}  // namespace ui
