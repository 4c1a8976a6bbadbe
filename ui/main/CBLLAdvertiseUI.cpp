/*
 * Connects the advertisement manager to the UI. It takes the manager from the loader and registers
 * itself as the manager's callback target. It binds an adClick script function in the web view. It
 * also turns status strings from the module into adStatus(...) scripts, sent to the main window in
 * a copy-data packet. Callbacks that arrive on another thread are moved to this object's thread
 * with queued calls.
 */
#include "CBLLAdvertiseUI.h"

#include "IBLLAdvertiseUI.h"
#include "OpenAddress.h"
#include "SWkeWebkit.h"
#include "ServiceSettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <cstring>

namespace ui {

CBLLAdvertiseUI::CBLLAdvertiseUI(std::unique_ptr<CBLLAdvertiseMgrLoader> loader)
    : loader_(std::move(loader))
{
    // Without a loaded module there is no manager, and every later use checks manager_.
    if (loader_ && loader_->IsLoaded())
        manager_ = loader_->getManager_();
    if (manager_)
        manager_->Register(this);
}

CBLLAdvertiseUI::~CBLLAdvertiseUI()
{
    if (manager_) {
        // Unregistering before the release stops the module from calling back into this object.
        manager_->Register(nullptr);
        loader_->releaseManager_(manager_);
    }
}

void CBLLAdvertiseUI::SetTargets(SWkeWebkit* view, Sender toMainWindow, IBLLAdvertiseUI* strip)
{
    view_ = view;
    toMainWindow_ = std::move(toMainWindow);
    strip_ = strip;
}

void CBLLAdvertiseUI::bindScript()
{
    if (!view_)
        return;
    view_->BindFunction(QStringLiteral("adClick"), [this](const QVariantList& args) {
        if (!manager_)
            return QVariant();
        // The user is set before each click, and is empty when there is no strip.
        manager_->User(strip_ ? strip_->AdUserId().toUtf8().constData() : "");
        const QByteArray address = args.value(0).toString().toUtf8();
        // A click is passed on only with a non-empty address; missing second and third arguments
        // become empty strings.
        if (!address.isEmpty()) {
            manager_->Click(address.constData(), args.value(1).toString().toUtf8().constData(),
                            args.value(2).toString().toUtf8().constData());
        }
        return QVariant();
    });
}

bool CBLLAdvertiseUI::openAddress(const char* address)
{
    const QString text = QString::fromUtf8(address ? address : "");
    // Only a call on this object's thread returns the real result of opening.
    if (QThread::currentThread() == thread())
        return OpenWebAddress(text);
    // Only the UI thread opens anything; the module learns nothing back from another thread.
    QMetaObject::invokeMethod(
        this, [text] { OpenWebAddress(text); }, Qt::QueuedConnection);
    // From another thread the answer is only whether the text is a web address.
    return online::IsWebAddress(text);
}

void CBLLAdvertiseUI::adStatus(const char* status)
{
    const QString text = QString::fromUtf8(status ? status : "");
    if (QThread::currentThread() == thread())
        Deliver(text);
    else
        QMetaObject::invokeMethod(
            this, [this, text] { Deliver(text); }, Qt::QueuedConnection);
}

void CBLLAdvertiseUI::Deliver(const QString& status)
{
    if (!toMainWindow_)
        return;
    const QString script = StatusScript(status);
    AdScriptPacket packet;
    packet.tag = kCopyDataTag;
    // The packet points at the local script, so it is valid only while toMainWindow_ runs.
    packet.script = &script;
    shell::CopyDataStruct data;
    data.size = kCopyDataSize;
    data.data = &packet;
    toMainWindow_(data);
}

QString CBLLAdvertiseUI::StatusScript(const QString& status)
{
    // A JSON string is a script string: quotes, backslashes and line breaks stay inside it.
    QString literal = QString::fromUtf8(QJsonDocument(QJsonArray{status}).toJson(QJsonDocument::Compact));
    // Stripping the array brackets leaves a quoted literal: status ab gives ["ab"], then "ab",
    // then adStatus("ab").
    literal = literal.mid(1, literal.size() - 2);
    return QStringLiteral("adStatus(%1)").arg(literal);
}

std::optional<QString> CBLLAdvertiseUI::ScriptOf(const shell::CopyDataStruct* data)
{
    // A packet is accepted only with the expected size, then the expected tag and a script
    // pointer.
    if (!data || data->size != kCopyDataSize || !data->data)
        return std::nullopt;
    AdScriptPacket packet;
    // Copying the bytes out means data->data does not have to be aligned for the packet type.
    std::memcpy(&packet, data->data, sizeof packet);
    if (packet.tag != kCopyDataTag || !packet.script)
        return std::nullopt;
    return *packet.script;
}

}  // namespace ui
