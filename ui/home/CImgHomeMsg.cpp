/*
 * Connects page 0's controls to the engine once. The drop target and the clicks of all three
 * buttons each end in an engine call.
 */
#include "CImgHomeMsg.h"

#include "CEngineBridge.h"
#include "CFileDropTarget.h"
#include "KeyboardAccess.h"
#include "SCtrlPart.h"

#include <QPushButton>

namespace ui {

CImgHomeMsg::CImgHomeMsg(widgets::SCtrlPart* part, CEngineBridge& bridge)
    : CImgHomeUI(part)
    , bridge_(bridge)
{
}

void CImgHomeMsg::OnInit()
{
    // A second call would add a second drop target and duplicate every connection.
    if (initialised_)
        return;
    new widgets::CFileDropTarget(dropArea_, [this](const QStringList& paths) { OnDrop(paths); });
    engine::CBLLMain& engine = bridge_.Engine();
    // part_ is the connection context, so the connections end when the part is destroyed.
    QObject::connect(addFile_, &QPushButton::clicked, part_, [&engine] { engine.AddFiles(); });
    QObject::connect(addDir_, &QPushButton::clicked, part_, [&engine] { engine.AddFolder(); });
    QObject::connect(dropArea_, &QPushButton::clicked, part_, [&engine] { engine.AddFiles(); });
    widgets::MakeKeyboardFriendly(part_);
    initialised_ = true;
}

void CImgHomeMsg::OnDrop(const QStringList& paths)
{
    engine::CBLLMain& engine = bridge_.Engine();
    // Drops are ignored while the engine is busy with its tip.
    if (engine.IsBusyWithTip())
        return;
    engine.DropPaths(paths);
}

}  // namespace ui
