#pragma once
// Whether the machine can reach the internet, for the offline notice at start-up. The desktop's
// network service answers through QNetworkInformation; where it has no answer (no backend, or
// "unknown"), a default route in the kernel's routing tables counts as connected.
#include <QByteArray>

namespace ui {

enum class Connectivity { Online, Offline };

// This machine's answer.
Connectivity CurrentConnectivity();

// What the offline notice asks. The program hands in SystemConnectivity(); tests give their own
// answer, so that this machine's network decides nothing they see.
class IConnectivity {
public:
    virtual ~IConnectivity() = default;
    virtual Connectivity Current() const = 0;
};

// CurrentConnectivity() as an IConnectivity.
const IConnectivity& SystemConnectivity();

// True when /proc/net/route (IPv4) or /proc/net/ipv6_route text holds a default route on an
// interface other than the loopback.
bool HasDefaultRoute(const QByteArray& ipv4Routes, const QByteArray& ipv6Routes);

}  // namespace ui
