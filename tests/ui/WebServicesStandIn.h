#pragma once
// Product services for the web-view tests: addresses built as base + path + the parameters,
// fixed identity texts, and the usage events they were handed. Installed for one test's life,
// with the service settings it needs.
#include "CNullProductServices.h"
#include "ProductServices.h"
#include "ServiceSettings.h"

#include <QUrl>
#include <utility>
#include <vector>

class WebServicesStandIn : public online::CNullProductServices {
public:
    explicit WebServicesStandIn(const online::ServiceSettings& settings = {})
    {
        online::SetServices(settings);
        online::SetProductServices(this);
    }
    ~WebServicesStandIn() override
    {
        online::SetProductServices(nullptr);
        online::SetServices({});
    }

    QString ReportSwitch() override { return QStringLiteral("1"); }
    void SendStatEvent(const QString& channel, const QString& json) override { events.emplace_back(channel, json); }
    bool AdsEnabled() override { return ads; }
    QString SystemInfo() override { return systemInfo; }
    QString UserId() override { return QStringLiteral("user-7"); }
    QString SessionId() override { return session; }
    QString MemberType() override { return QStringLiteral("gold & co"); }
    QString SignedAddress(const QString& params, const QString& path, const QString& base) override
    {
        return signing ? base + path + QStringLiteral("p=") + QString::fromUtf8(QUrl::toPercentEncoding(params))
                       : QString();
    }
    QString KeyedAddress(const QString& params, const QString& path, const QString& base, const QString& key) override
    {
        return SignedAddress(params, path, base) + QStringLiteral("&k=") + key;
    }

    QString systemInfo = QStringLiteral("Debian GNU/Linux 12;6.1;x86_64");
    QString session;
    bool signing = true;
    bool ads = false;
    std::vector<std::pair<QString, QString>> events;
};
