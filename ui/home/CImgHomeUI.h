#pragma once
// Page 0's view: "LAYOUT:PAGE_HOME" with the add-files and add-folder buttons and the large drop
// area, which acts as the add-files button too.
#include "IImgPart.h"

class QPushButton;

namespace ui {

class CImgHomeUI : public IImgPart {
public:
    explicit CImgHomeUI(widgets::SCtrlPart* part);

protected:
    QPushButton* addFile_ = nullptr;
    QPushButton* addDir_ = nullptr;
    QPushButton* dropArea_ = nullptr;
};

}  // namespace ui
