#include "NetworkState.h"

#include <QFile>
#include <QNetworkInformation>

namespace ui {

namespace {

QByteArray ReadProcFile(const char* path)
{
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::ReadOnly) ? file.read(1 << 20) : QByteArray();
}

// "Iface Destination Gateway Flags ..." with hexadecimal fields; the default route has the
// destination 00000000 and the flag RTF_UP (1).
bool Ipv4DefaultRoute(const QByteArray& table)
{
    const QList<QByteArray> lines = table.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        if (fields.size() < 4 || fields[0] == "lo")
            continue;
        bool ok = false;
        const uint flags = fields[3].toUInt(&ok, 16);
        if (ok && fields[1] == "00000000" && (flags & 1u))
            return true;
    }
    return false;
}

// "dest plen src srclen next metric refcnt use flags iface"; the default route is ::/0.
bool Ipv6DefaultRoute(const QByteArray& table)
{
    for (const QByteArray& line : table.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 10 || fields[9] == "lo")
            continue;
        bool ok = false;
        const uint flags = fields[8].toUInt(&ok, 16);
        // RTF_UP without RTF_REJECT (0x200): the kernel's unreachable placeholder is not a route.
        if (ok && fields[0] == QByteArray(32, '0') && fields[1] == "00" && (flags & 1u) && !(flags & 0x200u))
            return true;
    }
    return false;
}

}  // namespace

bool HasDefaultRoute(const QByteArray& ipv4Routes, const QByteArray& ipv6Routes)
{
    return Ipv4DefaultRoute(ipv4Routes) || Ipv6DefaultRoute(ipv6Routes);
}

Connectivity CurrentConnectivity()
{
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        switch (QNetworkInformation::instance()->reachability()) {
        case QNetworkInformation::Reachability::Online:
            return Connectivity::Online;
        case QNetworkInformation::Reachability::Disconnected:
        case QNetworkInformation::Reachability::Local:
            return Connectivity::Offline;
        default:
            break;  // unknown, or reachable only on the site: ask the routing tables
        }
    }
    return HasDefaultRoute(ReadProcFile("/proc/net/route"), ReadProcFile("/proc/net/ipv6_route"))
        ? Connectivity::Online
        : Connectivity::Offline;
}

const IConnectivity& SystemConnectivity()
{
    class System : public IConnectivity {
    public:
        Connectivity Current() const override { return CurrentConnectivity(); }
    };
    static const System system;
    return system;
}

}  // namespace ui
