#pragma once
// The web-view dialog of the caption menu: the about page (mode 5) and the feedback page
// (mode 10), with the script functions those pages may call.
#include "SDlgBase.h"

namespace ui {

class SDlgWke : public widgets::SDlgBase {
    Q_OBJECT

public:
    static constexpr int kModeAbout = 5;
    static constexpr int kModeFeedback = 10;

    SDlgWke(int mode, const QString& productName, const QString& appServiceBase, QWidget* owner = nullptr);

    int Mode() const { return mode_; }

private:
    int mode_;
    QString productName_;
    QString appServiceBase_;
};

}  // namespace ui
