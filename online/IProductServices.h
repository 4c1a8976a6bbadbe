#pragma once
// The product services: configuration, identity, addresses, customer service and the statistics
// channel, supplied by a component loaded at run time from the program folder. Every text is
// UTF-16; an operation that has nothing to give returns empty text or false.
#include <QString>
#include <QStringList>
#include <cstdint>

namespace online {

// What the program hands over once per process.
struct ProductServicesInit {
    QString internalName;    // "NorvaleConv"
    QString configPath;      // the installer's config.ini in the program data folder
    QString version;         // "366"
    QString productNumber;   // "001"
    QString productNumber2;  // "310"
    QString serviceKey;      // a setting
    QString appServiceBase;  // application-service base address
    QString webManageBase;   // web-management base address
    QString productPage;     // product page address
    QString productKey;      // "norvale_key"
    QString statisticsKey;   // a setting of 32 hexadecimal digits
    QStringList reserved;    // four empty texts
};

class IProductServices {
public:
    virtual ~IProductServices() = default;

    // Once per process; later calls do nothing.
    virtual void Initialize(const ProductServicesInit& init) = 0;
    virtual void SetMainWindow(uintptr_t window) = 0;
    // True when the configuration was obtained.
    virtual bool FetchServerConfig() = 0;
    // Events are sent only when this is exactly "1".
    virtual QString ReportSwitch() = 0;

    virtual void StatSetProductKey(const QString& key) = 0;
    virtual void StatSetAppKey(const QString& key) = 0;
    virtual void StatStart() = 0;
    virtual void StatSetOption(int option) = 0;
    // Accepts one event (channel "1" or "3", compact JSON) and returns promptly.
    virtual void SendStatEvent(const QString& channel, const QString& json) = 0;

    virtual QString LatestVersion() = 0;  // same form as CurrentVersion ("366")
    virtual QString CurrentVersion() = 0;
    virtual QString ConfigValue(const QString& key) = 0;  // "ForceUpdate", "jcurl", ...
    virtual QString WebsiteAddress() = 0;
    virtual bool AdsEnabled() = 0;

    virtual QString VersionForm() = 0;
    virtual QString MachineCode() = 0;
    virtual QString SystemInfo() = 0;
    virtual QString UserId() = 0;
    virtual QString SessionId() = 0;
    virtual QString MemberType() = 0;

    // base + path + "?" + the parameters (a JSON object) + a signature over them.
    virtual QString SignedAddress(const QString& paramsJson, const QString& path, const QString& base) = 0;
    virtual QString KeyedAddress(const QString& paramsJson, const QString& path, const QString& base,
                                 const QString& key) = 0;
    virtual void OpenCustomerService(const QString& productName, const QString& trigger, int flags,
                                     const QString& serviceBase) = 0;
};

// The name of the component's factory: extern "C" IProductServices* NorvaleCreateProductServices().
constexpr const char* kProductServicesFactory = "NorvaleCreateProductServices";
// The component's file in the program folder.
constexpr const char* kProductServicesLibrary = "libNorvaleProductServices.so";

}  // namespace online
