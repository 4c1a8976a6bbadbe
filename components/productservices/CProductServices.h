#pragma once
// Our product services: configuration from the installer's config.ini (section "ProductServices"),
// statistics events appended as JSON lines beside it, addresses signed with HMAC-SHA-256 under a
// configured key. Nothing is sent anywhere and no key is built in.
#include "IProductServices.h"

#include <QString>
#include <mutex>

namespace productservices {

class CProductServices : public online::IProductServices {
public:
    static constexpr qint64 kStatisticsFileLimit = 10 * 1024 * 1024;
    static constexpr const char* kSection = "ProductServices";
    static constexpr const char* kStatisticsFile = "statistics.jsonl";

    CProductServices();

    void Initialize(const online::ProductServicesInit& init) override;
    void SetMainWindow(uintptr_t window) override;
    bool FetchServerConfig() override;
    QString ReportSwitch() override;

    void StatSetProductKey(const QString& key) override;
    void StatSetAppKey(const QString& key) override;
    void StatStart() override;
    void StatSetOption(int option) override;
    void SendStatEvent(const QString& channel, const QString& json) override;

    QString LatestVersion() override;
    QString CurrentVersion() override;
    QString ConfigValue(const QString& key) override;
    QString WebsiteAddress() override;
    bool AdsEnabled() override;

    QString VersionForm() override;
    QString MachineCode() override;
    QString SystemInfo() override;
    QString UserId() override;
    QString SessionId() override;
    QString MemberType() override;

    QString SignedAddress(const QString& paramsJson, const QString& path, const QString& base) override;
    QString KeyedAddress(const QString& paramsJson, const QString& path, const QString& base,
                         const QString& key) override;
    void OpenCustomerService(const QString& productName, const QString& trigger, int flags,
                             const QString& serviceBase) override;

    // The configuration file in use: the one given to Initialize, else config.ini in the program
    // data folder.
    QString ConfigPath() const;
    QString StatisticsPath() const;

    // base/path?k=v&...&sign=HMAC-SHA-256(key, "path?k=v&...") in hex; empty text when the
    // parameters are not a JSON object or the key or base is empty.
    static QString BuildSignedAddress(const QString& paramsJson, const QString& path, const QString& base,
                                      const QString& key);

private:
    QString Value(const char* key, const QString& fallback = {}) const;

    mutable std::mutex mutex_;
    bool initialized_ = false;
    online::ProductServicesInit init_;
    uintptr_t mainWindow_ = 0;
    QString statProductKey_;
    QString statAppKey_;
    bool statStarted_ = false;
    int statOption_ = 0;
    QString sessionId_;
};

}  // namespace productservices
