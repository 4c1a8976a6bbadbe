#include "CImgConvertMsg.h"

#include "CEngineBridge.h"

namespace ui {

CImgConvertMsg::CImgConvertMsg(widgets::SCtrlPart* part, CEngineBridge& bridge) : IImgPart(part), bridge_(bridge)
{
    bridge_.Engine().StartImaging();
}

void CImgConvertMsg::OnInit()
{
    if (initialised_)
        return;
    initialised_ = true;
}

bool CImgConvertMsg::OnTimer(int id)
{
    if (id == 99)
        bridge_.Engine().Files().PollProgress();  // the rows whose progress moved repaint
    return false;
}

}  // namespace ui
