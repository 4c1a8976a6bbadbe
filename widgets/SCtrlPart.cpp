/*
 * A part window that builds its named layout once and passes initialisation to an optional
 * handler.
 */
#include "SCtrlPart.h"

#include "LayoutRegistry.h"

namespace widgets {

SCtrlPart::SCtrlPart(QWidget* parent)
    : QWidget(parent)
{
    // Without this attribute, a plain QWidget subclass would not paint the style sheet's
    // background.
    setAttribute(Qt::WA_StyledBackground);
}

bool SCtrlPart::SetSource(const QString& layoutName)
{
    // Once a layout is loaded, the same name reports true and any other name false, without
    // rebuilding.
    if (!source_.isEmpty())
        return source_ == layoutName;
    if (!LayoutRegistry::Build(layoutName, this))
        return false;
    source_ = layoutName;
    return true;
}

void SCtrlPart::Init()
{
    if (handler_)
        handler_->OnInit();
}

}  // namespace widgets
