#pragma once
// Which pages may call the program's script functions: our own pages (qrc:) and https pages whose
// origin (scheme, host, port) is that of a configured service address. Pages are other people's
// content, so everything else is refused, including other ports and any http page: over plain
// http anyone on the way could add a script of their own.
#include <QStringList>
#include <QUrl>

namespace ui {

// "scheme://host:port" of an http or https address (the port spelled out even when it is the
// scheme's default); empty for any other address.
QString WebOrigin(const QUrl& address);

// True for qrc: pages and for https pages with the origin of one of `serviceBases`.
bool IsTrustedPage(const QUrl& page, const QStringList& serviceBases);

// The configured service addresses whose pages are trusted: the application service, the
// feedback service and the advertisement service (empty ones left out).
QStringList TrustedServiceBases();

}  // namespace ui
