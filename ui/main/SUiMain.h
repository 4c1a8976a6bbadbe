#pragma once
// The main window's view: built from the layout "LAYOUT:XML_MAINWND" (caption part, page tabs,
// bottom part), holding the caption and bottom handlers and the busy overlay.
#include "SDlgBaseWnd.h"

#include <memory>

class QStackedWidget;

namespace widgets {
class SCtrlPart;
}

namespace ui {

class CEngineBridge;
class IConnectivity;
class SDlgMoDal;
class SPartBottom;
class SPartCaption;

class SUiMain : public widgets::SDlgBaseWnd {
    Q_OBJECT

public:
    static constexpr int kWidth = 1014;
    static constexpr int kHeight = 664;

    // `connectivity` (for the caption's offline notice) must outlive the window.
    SUiMain(CEngineBridge& bridge, const IConnectivity& connectivity);
    ~SUiMain() override;

    QStackedWidget* Tabs() const { return tabs_; }
    SPartCaption* Caption() const { return caption_.get(); }
    SPartBottom* Bottom() const { return bottom_.get(); }
    SDlgMoDal* Overlay() const { return overlay_; }

    template <typename T> T* Find(const char* name) const { return findChild<T*>(QLatin1String(name)); }

protected:
    // Builds the parts, their handlers and the overlay, once.
    void InitParts();
    void SetIcons();

    CEngineBridge& bridge_;
    const IConnectivity& connectivity_;
    std::unique_ptr<SPartCaption> caption_;
    std::unique_ptr<SPartBottom> bottom_;
    widgets::SCtrlPart* captionPart_ = nullptr;
    widgets::SCtrlPart* bottomPart_ = nullptr;
    QStackedWidget* tabs_ = nullptr;
    SDlgMoDal* overlay_ = nullptr;  // a child: the window owns it
};

}  // namespace ui
