#pragma once
// Page 1: the file list, the conversion settings and the batch progress.
#include "IImgPart.h"

namespace ui {

class CEngineBridge;

class CImgConvertMsg : public IImgPart {
public:
    // Starts the imaging module (once per process).
    CImgConvertMsg(widgets::SCtrlPart* part, CEngineBridge& bridge);

    void OnInit() override;
    bool OnTimer(int id) override;

private:
    CEngineBridge& bridge_;
    bool initialised_ = false;
};

}  // namespace ui
