/*
 * Handles the main window's events. Bridge signals drive the busy overlay, caption commands and
 * closing. Closing is a handshake with the engine: confirm once, ask the engine, then close for
 * real only on its DestroyForGood. The window also swaps the maximise and restore buttons, emits
 * progressTick from its own timer, and suppresses context menus in its edit boxes.
 */
#include "SMsgMain.h"

#include "CEngineBridge.h"
#include "CImgPartMgr.h"
#include "SDlgBase.h"
#include "SDlgMoDal.h"
#include "SPartCaption.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimerEvent>

namespace ui {

namespace {

bool IsEditBox(const QObject* object)
{
    return qobject_cast<const QLineEdit*>(object) || qobject_cast<const QTextEdit*>(object) ||
        qobject_cast<const QPlainTextEdit*>(object) || qobject_cast<const QAbstractSpinBox*>(object);
}

}  // namespace

SMsgMain::SMsgMain(CEngineBridge& bridge, const IConnectivity& connectivity)
    : SUiMain(bridge, connectivity)
{
    // The progress timer runs from construction until DestroyForGood stops it.
    progressTimer_.start(kProgressPeriodMs, this);
    connect(&bridge_, &CEngineBridge::commandRequested, this, &SMsgMain::RunCommand);
    connect(&bridge_, &CEngineBridge::busyRequested, this, &SMsgMain::ShowBusy);
    connect(&bridge_, &CEngineBridge::busyReleased, this, &SMsgMain::HideBusy);
    connect(&bridge_, &CEngineBridge::closeRequested, this, &SMsgMain::RequestClose);
    connect(&bridge_, &CEngineBridge::destroyRequested, this, &SMsgMain::DestroyForGood);
}

SMsgMain::~SMsgMain() = default;

void SMsgMain::InitDialog()
{
    InitParts();
    ConnectCaptionButtons();
    initialised_ = true;
    SwapMaxRestore();
}

void SMsgMain::ConnectCaptionButtons()
{
    // A button missing from the layout is skipped and gets no connection.
    const auto onClick = [this](const char* name, auto action) {
        if (auto* button = Find<QPushButton>(name))
            connect(button, &QPushButton::clicked, this, action);
    };
    onClick("btn_close", [this] { RequestClose(); });
    onClick("btn_min", [this] { showMinimized(); });
    onClick("btn_max", [this] { showMaximized(); });
    onClick("btn_restore", [this] { showNormal(); });
}

void SMsgMain::RunCommand(int id)
{
    if (id == kSettingsCommand) {
        // The current page is refreshed only when the settings dialog ends with OK and a current
        // page exists.
        if (runSettings_ && runSettings_() == widgets::kCodeOk && pages_ && pages_->Current())
            pages_->Current()->Refresh();
        return;
    }
    // Every other command id goes to the caption part.
    if (Caption())
        Caption()->OnCommand(id);
}

void SMsgMain::ShowBusy()
{
    // The counter nests calls. Going from 0 to 1 shows the overlay, 1 to 2 changes nothing, and
    // only the last HideBusy (1 to 0) hides it.
    if (busyCount_++ == 0 && overlay_)
        overlay_->ShowOver();
}

void SMsgMain::HideBusy()
{
    if (busyCount_-- == 1 && overlay_)
        overlay_->hide();
}

void SMsgMain::RequestClose()
{
    // Once destruction has begun, further close requests are ignored.
    if (destroying_)
        return;
    // The user is asked only once. Later requests, such as the engine's repost after a batch
    // drains, go straight to the engine. A close for an update skips the question.
    if (!closeConfirmed_) {
        if (!Caption()->ClosingForUpdate() && Caption()->ConfirmClose() != widgets::kCodeOk)
            return;
        closeConfirmed_ = true;
    }
    // Either the engine destroys the window now (DestroyForGood), or a batch drains first and
    // the engine posts the close again when the pools are idle.
    bridge_.Engine().RequestClose();
}

void SMsgMain::DestroyForGood()
{
    // destroying_ is set before close() so that closeEvent accepts the event instead of turning it
    // back into RequestClose.
    destroying_ = true;
    progressTimer_.stop();
    close();
}

void SMsgMain::closeEvent(QCloseEvent* event)
{
    if (destroying_) {
        event->accept();
        return;
    }
    // Any other close, for example from the window manager, is refused here and goes through the
    // confirmation path instead.
    event->ignore();
    RequestClose();
}

void SMsgMain::SwapMaxRestore()
{
    const bool maximised = isMaximized();
    if (auto* restore = Find<QPushButton>("btn_restore"))
        restore->setVisible(maximised);
    if (auto* max = Find<QPushButton>("btn_max"))
        max->setVisible(!maximised);
}

void SMsgMain::changeEvent(QEvent* event)
{
    // The buttons are looked up only after InitDialog has built the parts. A minimised window
    // leaves them as they were.
    if (event->type() == QEvent::WindowStateChange && initialised_ && !isMinimized())
        SwapMaxRestore();
    SUiMain::changeEvent(event);
}

void SMsgMain::timerEvent(QTimerEvent* event)
{
    // Timers other than the progress timer go to the base class.
    if (event->timerId() != progressTimer_.timerId()) {
        SUiMain::timerEvent(event);
        return;
    }
    emit progressTick();
}

bool SMsgMain::eventFilter(QObject* watched, QEvent* event)
{
    // The base window watches the whole application: edit boxes of this window, also those
    // pages build later, show no context menu.
    if (event->type() == QEvent::ContextMenu && IsEditBox(watched) && static_cast<QWidget*>(watched)->window() == this)
        return true;
    return SUiMain::eventFilter(watched, event);
}

}  // namespace ui
