#pragma once
// Product services with nothing configured: every text empty, every switch off, nothing sent.
// Used when the component is missing, and as the base of stand-ins that answer a few calls.
#include "IProductServices.h"

namespace online {

class CNullProductServices : public IProductServices {
public:
    void Initialize(const ProductServicesInit&) override { }
    void SetMainWindow(uintptr_t) override { }
    bool FetchServerConfig() override { return false; }
    QString ReportSwitch() override { return {}; }
    void StatSetProductKey(const QString&) override { }
    void StatSetAppKey(const QString&) override { }
    void StatStart() override { }
    void StatSetOption(int) override { }
    void SendStatEvent(const QString&, const QString&) override { }
    QString LatestVersion() override { return {}; }
    QString CurrentVersion() override { return {}; }
    QString ConfigValue(const QString&) override { return {}; }
    QString WebsiteAddress() override { return {}; }
    bool AdsEnabled() override { return false; }
    QString VersionForm() override { return {}; }
    QString MachineCode() override { return {}; }
    QString SystemInfo() override { return {}; }
    QString UserId() override { return {}; }
    QString SessionId() override { return {}; }
    QString MemberType() override { return {}; }
    QString SignedAddress(const QString&, const QString&, const QString&) override { return {}; }
    QString KeyedAddress(const QString&, const QString&, const QString&, const QString&) override { return {}; }
    void OpenCustomerService(const QString&, const QString&, int, const QString&) override { }
};

}  // namespace online
