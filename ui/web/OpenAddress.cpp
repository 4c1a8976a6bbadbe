/*
 * Opens http and https addresses, and mailto addresses for plain recipients. Each goes to the
 * installed hook if there is one, otherwise to the desktop. A hook takes every address and always
 * counts as success. Setting an empty hook brings back the desktop.
 */
#include "OpenAddress.h"

#include "DebugOutput.h"
#include "ServiceSettings.h"

#include <QDesktopServices>
#include <QRegularExpression>

namespace ui {

namespace {

std::function<void(const QUrl&)>& Hook()
{
    static std::function<void(const QUrl&)> hook;
    return hook;
}

}  // namespace

bool OpenWebAddress(const QString& address)
{
    if (!online::IsWebAddress(address)) {
        shell::DebugOutput(QStringLiteral("not opening '%1': not an http or https address\n").arg(address));
        return false;
    }
    const QUrl url(address);
    if (Hook()) {
        Hook()(url);
        return true;
    }
    return QDesktopServices::openUrl(url);
}

bool OpenMailAddress(const QString& recipient, const QString& subject, const QString& text)
{
    static const QRegularExpression plainAddress(
        QStringLiteral(R"(^[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)+$)"));
    if (!plainAddress.match(recipient).hasMatch()) {
        shell::DebugOutput(QStringLiteral("not writing to '%1': not a plain mail address\n").arg(recipient));
        return false;
    }
    // The body is cut to kMailTextLimit characters before encoding. The recipient can go in
    // unencoded because the pattern above allows no reserved characters.
    const QUrl url = QUrl::fromEncoded("mailto:" + recipient.toUtf8() + "?subject=" + QUrl::toPercentEncoding(subject) +
                                       "&body=" + QUrl::toPercentEncoding(text.left(kMailTextLimit)));
    if (Hook()) {
        Hook()(url);
        return true;
    }
    return QDesktopServices::openUrl(url);
}

void SetOpenAddressHook(std::function<void(const QUrl&)> hook)
{
    Hook() = std::move(hook);
}

}  // namespace ui
