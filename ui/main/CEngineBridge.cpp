/*
 * Turns window messages into Qt signals and carries out the engine's user-interface requests as
 * modal dialogs and pickers. The Post methods queue a report behind whatever is already waiting in
 * the event loop. HandleMessage answers its own message numbers and passes any other message to
 * the engine set by SetEngine. Every dialog runs over the widget given to SetDialogOwner.
 */
#include "CEngineBridge.h"

#include "CAdtrError.h"
#include "CBLLAdvertiseUI.h"
#include "CIBLLAnalyBridge.h"
#include "SDlgAnalyProgress.h"
#include "SDlgErrorFile.h"
#include "SDlgSuccess.h"
#include "SDlgTipChina.h"
#include "Text.h"

#include <QAbstractItemView>
#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>

namespace ui {

using shell::Text;

CEngineBridge::CEngineBridge(QObject* parent)
    : QObject(parent)
{
}

CEngineBridge::~CEngineBridge() = default;

void CEngineBridge::PostCommand(int id)
{
    // The queued invoke emits from the event loop later, so a command raised inside a handler
    // reaches listeners only after the events already pending.
    QMetaObject::invokeMethod(
        this, [this, id] { emit commandRequested(id); }, Qt::QueuedConnection);
}

void CEngineBridge::PostStartupFinished()
{
    QMetaObject::invokeMethod(this, &CEngineBridge::startupFinished, Qt::QueuedConnection);
}

void CEngineBridge::PostStartupStepsDone()
{
    QMetaObject::invokeMethod(this, &CEngineBridge::startupStepsDone, Qt::QueuedConnection);
}

void CEngineBridge::PostClose()
{
    // Posting the engine's own close message sends this request down the same path as the engine's
    // close: HandleMessage, then closeRequested.
    shell::PostMessage(Handle(), engine::WM_CLOSE_WINDOW, 0, 0);
}

intptr_t CEngineBridge::SendCopyData(const shell::CopyDataStruct& data)
{
    // The send is synchronous, so the script address inside the packet stays valid while the
    // window handles it. The result is HandleMessage's answer: 1 when a script was found.
    return shell::SendMessage(Handle(), shell::WM_COPYDATA, 0, reinterpret_cast<intptr_t>(&data));
}

intptr_t CEngineBridge::HandleMessage(unsigned message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case engine::UM_SHOW_BUSY:
        emit busyRequested();
        return 0;
    case engine::UM_HIDE_BUSY:
        emit busyReleased();
        return 0;
    case engine::WM_CLOSE_WINDOW:
        emit closeRequested();
        return 0;
    case shell::WM_COPYDATA:
        // ScriptOf accepts only a 536-byte packet tagged 20002. Any other WM_COPYDATA answers 0
        // and is not passed on to the engine.
        if (const std::optional<QString> script =
                CBLLAdvertiseUI::ScriptOf(reinterpret_cast<const shell::CopyDataStruct*>(lParam))) {
            emit adScriptArrived(*script);
            return 1;
        }
        return 0;
    default:
        break;
    }
    // Until SetEngine is called, any message not handled above is answered with 0.
    if (!engine_)
        return 0;
    bool handled = false;
    // The handled flag is not read; the engine's return value is the answer.
    return engine_->HandleMessage(message, wParam, lParam, handled);
}

int CEngineBridge::ShowTip(const QString& title, const QString& text, const QString& confirmText,
                           const QString& cancelText)
{
    SDlgTipChina dialog(title, confirmText, cancelText, owner_);
    // Each piece split at '\n' becomes its own line. For example, "a\nb" gives two lines, and an
    // empty text gives one empty line.
    for (const QString& line : text.split(u'\n'))
        dialog.AddLine(line);
    return dialog.RunModal(owner_);
}

void CEngineBridge::OpenFolder(const QString& folder)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

QString CEngineBridge::FilterText(const engine::FileFilters& filters)
{
    QStringList parts;
    // For example, {"JPG", "*.jpg;*.jpeg"} becomes "JPG (*.jpg *.jpeg)". Entries are joined with
    // ";;", as Qt's filter syntax expects; an empty list gives empty text.
    for (const auto& [label, patterns] : filters)
        parts.append(QStringLiteral("%1 (%2)").arg(label, QString(patterns).replace(u';', u' ').trimmed()));
    return parts.join(QStringLiteral(";;"));
}

QStringList CEngineBridge::PickFiles(const QString& initialDir, const engine::FileFilters& filters)
{
    return QFileDialog::getOpenFileNames(owner_, Text::tr("添加文件"), initialDir, FilterText(filters));
}

QStringList CEngineBridge::PickFolders(const QString& initialDir)
{
    // The portal and GTK folder pickers take one folder; Qt's own takes several.
    QFileDialog dialog(owner_, Text::tr("添加文件夹"), initialDir);
    dialog.setFileMode(QFileDialog::Directory);
    // DontUseNativeDialog keeps Qt's own dialog, whose item views exist as child widgets, so the
    // loop below can widen their selection to several folders.
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    for (QAbstractItemView* view : dialog.findChildren<QAbstractItemView*>())
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Cancelling returns an empty list.
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
}

void CEngineBridge::RunAnalysisDialog(engine::IAnalyInterface& analysis)
{
    SDlgAnalyProgress dialog(analysis, owner_);
    dialog.RunModal(owner_);
}

int CEngineBridge::ShowErrorFileDialog(engine::CAdtrError& errors)
{
    SDlgErrorFile dialog(errors, owner_);
    if (customerService_)
        dialog.SetServiceAction(customerService_);
    const int code = dialog.RunModal(owner_);
    // The error record is emptied after the dialog closes, whatever button ended it.
    errors.Clear();
    return code;
}

int CEngineBridge::RunSuccessDialog()
{
    SDlgSuccess dialog(owner_);
    // Without an engine, the dialog is given no sizes.
    if (engine_)
        dialog.SetSizes(engine_->Stats().inputBytes, engine_->Stats().outputBytes);
    return dialog.RunModal(owner_);
}

}  // namespace ui
