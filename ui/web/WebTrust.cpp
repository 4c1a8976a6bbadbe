#include "WebTrust.h"

#include "ServiceSettings.h"

namespace ui {

QString WebOrigin(const QUrl& address)
{
    const QString scheme = address.scheme().toLower();
    int defaultPort = 0;
    if (scheme == QLatin1String("http"))
        defaultPort = 80;
    else if (scheme == QLatin1String("https"))
        defaultPort = 443;
    if (!defaultPort || !address.isValid() || address.host().isEmpty())
        return {};
    return QStringLiteral("%1://%2:%3").arg(scheme, address.host().toLower()).arg(address.port(defaultPort));
}

bool IsTrustedPage(const QUrl& page, const QStringList& serviceBases)
{
    if (page.scheme().compare(QLatin1String("qrc"), Qt::CaseInsensitive) == 0)
        return true;
    // Over plain http anyone on the way could put their own script in the page.
    const QString origin = WebOrigin(page);
    if (origin.isEmpty() || page.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        return false;
    for (const QString& base : serviceBases) {
        // Each base is reduced the same way, so its path and query don't matter; a non-http base
        // yields empty and cannot equal the non-empty page origin.
        if (WebOrigin(QUrl(base)) == origin)
            return true;
    }
    return false;
}

QStringList TrustedServiceBases()
{
    const online::ServiceSettings& services = online::Services();
    QStringList bases;
    for (const QString& base : {services.appServiceBase, services.feedbackBase, services.adServiceBase}) {
        if (!base.isEmpty())
            bases.append(base);
    }
    return bases;
}

}  // namespace ui
