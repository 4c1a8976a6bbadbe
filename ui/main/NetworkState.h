#pragma once
// Whether the machine can reach the internet, for the offline notice at start-up. The desktop's
// network service answers through QNetworkInformation; where it has no answer (no backend, or
// "unknown"), a default route in the kernel's routing tables counts as connected.
#include <QByteArray>

#include <functional>

namespace ui {

enum class Connectivity { Online, Offline };

Connectivity CurrentConnectivity();

// True when /proc/net/route (IPv4) or /proc/net/ipv6_route text holds a default route on an
// interface other than the loopback.
bool HasDefaultRoute(const QByteArray& ipv4Routes, const QByteArray& ipv6Routes);

// While set, CurrentConnectivity asks the hook (tests).
void SetConnectivityHook(std::function<Connectivity()> hook);

}  // namespace ui
