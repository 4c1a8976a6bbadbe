/*
 * Registers the generated Designer forms with the layout registry by name. Window and dialog forms
 * go under "LAYOUT:", and the caption and bottom-strip parts go under "LAYOUTGLOBAL:".
 */
#include "Layouts.h"

#include "LayoutRegistry.h"
#include "ui_XML_CMNSET.h"
#include "ui_XML_MAINWND.h"
#include "ui_XML_MODALDLG.h"
#include "ui_XML_NEW_TIP.h"
#include "ui_part_main_bottom.h"
#include "ui_part_main_caption.h"

namespace ui {

void RegisterLayouts()
{
    using widgets::LayoutRegistry;
    // A lookup of one of these names gets the FormBuilder of the matching generated Ui class. Each
    // name must match the one the window or part asks for, or no form is found for it.
    LayoutRegistry::Register(QStringLiteral("LAYOUT:XML_MAINWND"), LayoutRegistry::FormBuilder<Ui::XML_MAINWND>());
    LayoutRegistry::Register(QStringLiteral("LAYOUT:XML_MODALDLG"), LayoutRegistry::FormBuilder<Ui::XML_MODALDLG>());
    LayoutRegistry::Register(QStringLiteral("LAYOUT:XML_NEW_TIP"), LayoutRegistry::FormBuilder<Ui::XML_NEW_TIP>());
    LayoutRegistry::Register(QStringLiteral("LAYOUT:XML_CMNSET"), LayoutRegistry::FormBuilder<Ui::XML_CMNSET>());
    LayoutRegistry::Register(QStringLiteral("LAYOUTGLOBAL:part_main_caption"),
                             LayoutRegistry::FormBuilder<Ui::part_main_caption>());
    LayoutRegistry::Register(QStringLiteral("LAYOUTGLOBAL:part_main_bottom"),
                             LayoutRegistry::FormBuilder<Ui::part_main_bottom>());
}

}  // namespace ui
