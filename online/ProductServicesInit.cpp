/*
 * Fills the start-up record from fixed names and numbers, the build's version and the process-wide
 * service settings. The config path is left empty when there is no program data folder, as
 * ServiceSettings also does.
 */
#include "ProductServicesInit.h"

#include "AppFolders.h"
#include "ServiceSettings.h"
#include "SysPath.h"

namespace online {

ProductServicesInit StandardProductServicesInit()
{
    // This triggers the one-time settings load if nothing has read the settings yet.
    const ServiceSettings& settings = Services();
    const QString data = shell::AppFolders::ProgramDataFolder();
    ProductServicesInit init;
    init.internalName = QStringLiteral("NorvaleConv");
    init.configPath = data.isEmpty() ? QString() : shell::JoinPath(data, QStringLiteral("config.ini"));
    init.version = QLatin1String(kVersionNumber);
    init.productNumber = QStringLiteral("001");
    init.productNumber2 = QStringLiteral("310");
    init.serviceKey = settings.serviceKey;
    init.appServiceBase = settings.appServiceBase;
    init.webManageBase = settings.webManageBase;
    init.productPage = settings.productPage;
    init.productKey = QStringLiteral("norvale_key");
    init.statisticsKey = settings.statisticsKey;
    // Four empty strings, not an empty list.
    init.reserved = QStringList(4, QString());
    return init;
}

}  // namespace online
