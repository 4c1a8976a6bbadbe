#include "CImgPartMgr.h"

#include "SCtrlPart.h"
#include "SDlgBaseWnd.h"
#include "WindowMessages.h"

#include <QStackedWidget>

namespace ui {

CImgPartMgr::CImgPartMgr(widgets::SDlgBaseWnd& window, QStackedWidget* tabs, engine::CImgParam* settings)
    : window_(window)
    , tabs_(tabs)
    , settings_(settings)
{
}

CImgPartMgr::~CImgPartMgr()
{
    for (auto& [number, page] : pages_) {
        window_.UnregisterPart(page->Part());
        page->Part()->SetHandler(nullptr);
    }
}

void CImgPartMgr::AddPage(int number, std::unique_ptr<IImgPart> page)
{
    pages_[number] = std::move(page);
}

IImgPart* CImgPartMgr::PageAt(int number) const
{
    const auto it = pages_.find(number);
    return it == pages_.end() ? nullptr : it->second.get();
}

void CImgPartMgr::SwitchPage(int number)
{
    if (IImgPart* old = Current())
        window_.UnregisterPart(old->Part());
    IImgPart* page = PageAt(number);
    if (!page)
        return;
    current_ = number;
    page->SetSettings(settings_);
    widgets::SCtrlPart* part = page->Part();
    window_.RegisterPart(part);
    part->SetHandler(page);
    intptr_t ignored = 0;
    part->Dispatch(widgets::WM_INITDIALOG, 0, 0, ignored);
    if (tabs_)
        tabs_->setCurrentWidget(part);
}

}  // namespace ui
