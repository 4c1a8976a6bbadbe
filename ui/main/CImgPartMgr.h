#pragma once
// The pages of the main window by number (0 home, 1 conversion), the current page, and the
// switch between them: the new page is given the settings and initialised, and its tab shown.
#include "IImgPart.h"

#include <map>
#include <memory>

class QStackedWidget;

namespace ui {

enum class Page : int {
    Home = 0,
    Convert = 1,
};

class CImgPartMgr {
public:
    CImgPartMgr(QStackedWidget* tabs, engine::CImgParam* settings);
    ~CImgPartMgr();

    void AddPage(int number, std::unique_ptr<IImgPart> page);
    // Shows page `number`; an unknown number leaves the tab and the current page as they were.
    void SwitchPage(int number);
    int CurrentNumber() const { return current_; }
    IImgPart* Current() const { return PageAt(current_); }
    IImgPart* PageAt(int number) const;

private:
    QStackedWidget* tabs_;
    engine::CImgParam* settings_;
    int current_ = 0;
    std::map<int, std::unique_ptr<IImgPart>> pages_;
};

}  // namespace ui
