/*
 * Keeps pages by number and makes one of them current. SwitchPage gives the chosen page the shared
 * settings, makes it its part's handler, initialises the part and shows it in the stacked widget.
 */
#include "CImgPartMgr.h"

#include "SCtrlPart.h"

#include <QStackedWidget>

namespace ui {

CImgPartMgr::CImgPartMgr(QStackedWidget* tabs, engine::CImgParam* settings)
    : tabs_(tabs)
    , settings_(settings)
{
}

CImgPartMgr::~CImgPartMgr()
{
    // Each part loses its handler before the pages are destroyed, so no part keeps a pointer into
    // a freed page.
    for (auto& [number, page] : pages_)
        page->Part()->SetHandler(nullptr);
}

void CImgPartMgr::AddPage(int number, std::unique_ptr<IImgPart> page)
{
    // Reusing a number replaces the earlier page and destroys it.
    pages_[number] = std::move(page);
}

IImgPart* CImgPartMgr::PageAt(int number) const
{
    const auto it = pages_.find(number);
    return it == pages_.end() ? nullptr : it->second.get();
}

void CImgPartMgr::SwitchPage(int number)
{
    IImgPart* page = PageAt(number);
    if (!page)
        return;
    current_ = number;
    // The settings and the handler are set before Init runs.
    page->SetSettings(settings_);
    widgets::SCtrlPart* part = page->Part();
    part->SetHandler(page);
    part->Init();
    // Without a stacked widget, the page still becomes current but no tab changes.
    if (tabs_)
        tabs_->setCurrentWidget(part);
}

}  // namespace ui
