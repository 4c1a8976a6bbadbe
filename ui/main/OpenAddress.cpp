/*
 * Opens only addresses that online::IsWebAddress accepts. A test hook receives them when one is
 * set; otherwise the desktop's URL handler opens them.
 */
#include "OpenAddress.h"

#include "DebugOutput.h"
#include "ServiceSettings.h"

#include <QDesktopServices>

namespace ui {

namespace {

std::function<void(const QUrl&)>& Hook()
{
    // One hook for the whole process; an empty function means no hook is set.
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
        // With a hook set, true is returned whatever the hook does.
        return true;
    }
    return QDesktopServices::openUrl(url);
}

void SetOpenAddressHook(std::function<void(const QUrl&)> hook)
{
    Hook() = std::move(hook);
}

}  // namespace ui
