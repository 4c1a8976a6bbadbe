/*
 * Builds the main window from its registered layout at a fixed starting and minimum size.
 * InitParts finds the caption and bottom parts, creates their handlers, gives the parts their
 * layout sources and handlers, sets icons and keyboard access, initialises both parts, then looks
 * up the page tabs and creates the busy overlay. The destructor detaches the handlers from the
 * parts before destroying the handlers.
 */
#include "SUiMain.h"

#include "CEngineBridge.h"
#include "LayoutRegistry.h"
#include "KeyboardAccess.h"
#include "SCtrlPart.h"
#include "SDlgMoDal.h"
#include "SPartBottom.h"
#include "SPartCaption.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

namespace ui {

namespace {

// A theme icon where the desktop has one, else our own drawing.
QIcon ThemedIcon(const char* themeName, const char* ownFile)
{
    // When the desktop theme has no icon of that name, the icon drawn in the program's resources
    // is used.
    return QIcon::fromTheme(QLatin1String(themeName), QIcon(QStringLiteral(":/icons/") + QLatin1String(ownFile)));
}

}  // namespace

SUiMain::SUiMain(CEngineBridge& bridge, const IConnectivity& connectivity)
    : bridge_(bridge)
    , connectivity_(connectivity)
{
    setObjectName(QStringLiteral("XML_MAINWND"));
    widgets::LayoutRegistry::Build(QStringLiteral("LAYOUT:XML_MAINWND"), this);
    // The starting size is also the smallest size the window can be given.
    setMinimumSize(kWidth, kHeight);
    resize(kWidth, kHeight);
}

SUiMain::~SUiMain()
{
    // The parts are children of the window and outlive these handlers, so each one's handler is
    // cleared before the unique_ptrs release it.
    for (widgets::SCtrlPart* part : {captionPart_, bottomPart_}) {
        if (part)
            part->SetHandler(nullptr);
    }
    caption_.reset();
    bottom_.reset();
    delete overlay_;
}

void SUiMain::InitParts()
{
    captionPart_ = Find<widgets::SCtrlPart>("part_caption");
    bottomPart_ = Find<widgets::SCtrlPart>("part_bottom");
    // The handlers are created before the parts get their sources; their constructors connect to
    // the bridge.
    caption_ = std::make_unique<SPartCaption>(this, captionPart_, bridge_, connectivity_);
    bottom_ = std::make_unique<SPartBottom>(this, bottomPart_, bridge_);
    // Both parts must be in the layout: the part pointers are used here without a null check.
    captionPart_->SetSource(QStringLiteral("LAYOUTGLOBAL:part_main_caption"));
    bottomPart_->SetSource(QStringLiteral("LAYOUTGLOBAL:part_main_bottom"));
    // The handlers are attached before Init runs on the parts.
    captionPart_->SetHandler(caption_.get());
    bottomPart_->SetHandler(bottom_.get());
    SetCaptionArea(captionPart_);
    SetIcons();
    // The caption's and the bottom strip's buttons are reached by Tab and named for screen readers.
    widgets::MakeKeyboardFriendly(captionPart_);
    widgets::MakeKeyboardFriendly(bottomPart_);
    widgets::NameIconButtons(captionPart_);
    captionPart_->Init();
    bottomPart_->Init();
    tabs_ = Find<QStackedWidget>("tab_home");
    // The overlay is a child of the window. The destructor deletes it explicitly before the
    // window's own children are destroyed.
    overlay_ = new SDlgMoDal(this);
}

}  // namespace ui

namespace ui {

void SUiMain::SetIcons()
{
    const struct {
        const char* button;
        const char* theme;
        const char* own;
    } icons[] = {
        {"btn_menu", "open-menu-symbolic", "menu.svg"},
        {"btn_min", "window-minimize-symbolic", "minimize.svg"},
        {"btn_max", "window-maximize-symbolic", "maximize.svg"},
        {"btn_restore", "window-restore-symbolic", "restore.svg"},
        {"btn_close", "window-close-symbolic", "close.svg"},
    };
    for (const auto& icon : icons) {
        // Buttons missing from the layout are skipped.
        if (auto* button = Find<QPushButton>(icon.button))
            button->setIcon(ThemedIcon(icon.theme, icon.own));
    }
    if (auto* logo = Find<QLabel>("img_logo"))
        logo->setPixmap(QIcon(QStringLiteral(":/icons/norvale.svg")).pixmap(44, 44));
}

}  // namespace ui
