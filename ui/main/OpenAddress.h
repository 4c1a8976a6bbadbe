#pragma once
// Opening web addresses in the user's browser. Addresses come from settings, servers and pages,
// so only absolute http and https addresses are opened; anything else (file:, custom schemes,
// relative paths) is refused.
#include <QString>
#include <QUrl>

#include <functional>

namespace ui {

// True when the address was handed to the browser.
bool OpenWebAddress(const QString& address);

// While set, addresses go to the hook instead of the browser (tests).
void SetOpenAddressHook(std::function<void(const QUrl&)> hook);

}  // namespace ui
