#include "ProductServices.h"

#include "AppFolders.h"
#include "DebugOutput.h"
#include "CNullProductServices.h"
#include "SysPath.h"

#include <QLibrary>
#include <atomic>
#include <mutex>

namespace online {

namespace {

std::once_flag g_loadOnce;
IProductServices* g_loaded = nullptr;
// ProductServices checks this before the once-only load, so while it is set nothing is loaded
// unless ProductServicesLoaded asks.
std::atomic<IProductServices*> g_override{nullptr};

IProductServices* LoadFromProgramFolder()
{
    // Only the program folder is searched: never the current folder or the library path.
    return LoadProductServices(
        shell::JoinPath(shell::AppFolders::ProgramFolder(), QString::fromLatin1(kProductServicesLibrary)));
}

}  // namespace

IProductServices* LoadProductServices(const QString& libraryPath)
{
    QLibrary library(libraryPath);
    using Factory = IProductServices* (*)();
    auto factory = library.load() ? reinterpret_cast<Factory>(library.resolve(kProductServicesFactory)) : nullptr;
    IProductServices* services = factory ? factory() : nullptr;
    if (!services) {
        shell::DebugOutput(
            QStringLiteral("Err:product services not loaded,%1,%2\r\n").arg(libraryPath, library.errorString()));
        // Unloads after a missing factory symbol or a factory that returns null, so a library that
        // gives no services is not kept mapped.
        if (library.isLoaded())
            library.unload();
    }
    return services;  // a loaded component stays loaded: QLibrary's destructor does not unload
}

IProductServices& NullProductServices()
{
    static CNullProductServices none;
    return none;
}

IProductServices& ProductServices()
{
    if (IProductServices* replaced = g_override.load())
        return *replaced;
    std::call_once(g_loadOnce, [] { g_loaded = LoadFromProgramFolder(); });
    return g_loaded ? *g_loaded : NullProductServices();
}

bool ProductServicesLoaded()
{
    std::call_once(g_loadOnce, [] { g_loaded = LoadFromProgramFolder(); });
    return g_loaded != nullptr;
}

void SetProductServices(IProductServices* services)
{
    g_override.store(services);
}

}  // namespace online
