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

// Opens the mail program with a new message to `recipient` (a plain address such as a setting
// holds: no name, no query), with the subject and text filled in. False for any other recipient.
// The text is cut to kMailTextLimit characters.
bool OpenMailAddress(const QString& recipient, const QString& subject, const QString& text);
constexpr int kMailTextLimit = 8000;

// While set, addresses go to the hook instead of the browser (tests).
void SetOpenAddressHook(std::function<void(const QUrl&)> hook);

}  // namespace ui
