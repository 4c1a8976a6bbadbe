#pragma once
// The addresses and keys of the online services. Nothing is built in: every value is a setting
// in the section "Services" of the program data folder's config.ini, and an empty value means
// that service is not used (pages then come from the program's own resources, nothing is sent).
#include <QString>

namespace online {

struct ServiceSettings {
    QString appServiceBase;  // application-service base address, ends in "/" (updates, about)
    QString webManageBase;   // web-management base address
    QString productPage;     // product page (website button when the services give none)
    QString helpPage;        // help page (menu "软件教程" when the services give none)
    QString adServiceBase;   // advertisement service base address
    QString feedbackBase;    // feedback service base address
    QString feedbackKey;     // the feedback service's key
    QString feedbackMail;    // where the built-in feedback page sends its mail (a plain address)
    QString serviceKey;      // the key handed to the product services
    QString statisticsKey;   // the statistics application key
    QString crashLogUrl;     // where crash reports are posted

    // Reads the section from that config.ini; missing keys stay empty, except crashLogUrl, which
    // takes kDefaultCrashLogUrl.
    static ServiceSettings Load(const QString& configIniPath);
};

// The crash-log endpoint used when the setting is missing; empty unless the build sets
// NORVALE_CRASH_LOG_URL (an https address).
QString DefaultCrashLogUrl();

// The settings of this process, read once from <program data>/config.ini.
const ServiceSettings& Services();
// Replaces them for the whole process (tests).
void SetServices(const ServiceSettings& settings);

// True for an absolute http or https address with a host.
bool IsWebAddress(const QString& address);
// True for an absolute https address with a host: what updates and script-calling pages need.
bool IsHttpsAddress(const QString& address);

}  // namespace online
