#include "SCtrlPart.h"

#include "LayoutRegistry.h"
#include "WindowMessages.h"

namespace widgets {

SCtrlPart::SCtrlPart(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground);
}

bool SCtrlPart::SetSource(const QString& layoutName)
{
    if (!source_.isEmpty())
        return source_ == layoutName;
    if (!LayoutRegistry::Build(layoutName, this))
        return false;
    source_ = layoutName;
    return true;
}

bool SCtrlPart::Dispatch(unsigned message, uintptr_t wParam, intptr_t lParam, intptr_t& result)
{
    result = 0;
    if (!handler_)
        return false;
    switch (message) {
    case WM_INITDIALOG:
        handler_->OnInit();
        return true;
    case WM_COMMAND:
        return handler_->OnCommand(CommandCode(wParam), CommandId(wParam));
    case WM_COPYDATA:
        return handler_->OnCopyData(wParam, lParam);
    case WM_TIMER:
        return handler_->OnTimer(int(wParam));
    default:
        return message >= WM_USER && handler_->OnUserMessage(message, wParam, lParam, result);
    }
}

}  // namespace widgets
