/*
 * Reads the service addresses and keys from the "Services" section of config.ini and keeps one
 * copy per process behind a mutex. That copy is loaded on the first Services() call unless
 * SetServices stored one earlier. The file also checks whether a text is an absolute http or https
 * address.
 */
#include "ServiceSettings.h"

#include "AppFolders.h"
#include "IniDocument.h"
#include "SysPath.h"

#include <QFile>
#include <QUrl>

#include <mutex>
#include <optional>

#ifndef NORVALE_CRASH_LOG_URL
#define NORVALE_CRASH_LOG_URL ""
#endif

namespace online {

namespace {

std::mutex g_mutex;
std::optional<ServiceSettings> g_settings;

}  // namespace

QString DefaultCrashLogUrl()
{
    return QStringLiteral(NORVALE_CRASH_LOG_URL);
}

ServiceSettings ServiceSettings::Load(const QString& configIniPath)
{
    ServiceSettings s;
    if (configIniPath.isEmpty()) {
        s.crashLogUrl = DefaultCrashLogUrl();
        return s;
    }
    QFile file(configIniPath);
    const shell::IniDocument ini =
        shell::IniDocument::FromBytes(file.open(QIODevice::ReadOnly) ? file.read(1 << 20) : QByteArray());
    const auto read = [&ini](const char* key) {
        return ini.Value(QStringLiteral("Services"), QLatin1String(key)).value_or(QString()).trimmed();
    };
    s.appServiceBase = read("AppServiceBase");
    s.webManageBase = read("WebManageBase");
    s.productPage = read("ProductPage");
    s.helpPage = read("HelpPage");
    s.adServiceBase = read("AdServiceBase");
    s.feedbackBase = read("FeedbackBase");
    s.feedbackKey = read("FeedbackKey");
    s.feedbackMail = read("FeedbackMail");
    s.serviceKey = read("ServiceKey");
    s.statisticsKey = read("StatisticsKey");
    s.crashLogUrl = read("CrashLogUrl");
    if (s.crashLogUrl.isEmpty())
        s.crashLogUrl = DefaultCrashLogUrl();
    return s;
}

const ServiceSettings& Services()
{
    // The lock is held across the load, so two first callers read the file only once.
    std::lock_guard lock(g_mutex);
    if (!g_settings) {
        const QString folder = shell::AppFolders::ProgramDataFolder();
        g_settings =
            ServiceSettings::Load(folder.isEmpty() ? QString() : shell::JoinPath(folder, QStringLiteral("config.ini")));
    }
    return *g_settings;
}

void SetServices(const ServiceSettings& settings)
{
    std::lock_guard lock(g_mutex);
    g_settings = settings;
}

bool IsWebAddress(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
        !url.host().isEmpty();
}

bool IsHttpsAddress(const QString& address)
{
    return IsWebAddress(address) && QUrl(address).scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

}  // namespace online
