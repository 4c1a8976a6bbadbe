/*
 * Loads the crash-catch module inside call_once, publishes the loader atomically for
 * CrashCaptureFailure, and registers a heap-allocated observer only after a successful load.
 */
#include "CrashCapture.h"

#include "CBLLDumpCatchUpload.h"
#include "CCatchHelperDll.h"
#include "DebugOutput.h"

#include <atomic>
#include <mutex>

namespace online {

namespace {

std::once_flag g_once;
std::atomic<CCatchHelperDll*> g_loader{nullptr};
bool g_started = false;

}  // namespace

bool StartCrashCapture(const QString& folder)
{
    std::call_once(g_once, [&folder] {
        // Never destroyed: the module keeps the observer for as long as the process runs.
        auto* loader = new CCatchHelperDll(folder);
        loader->reset();
        g_started = loader->load();
        // Stored even when loading failed, so that CrashCaptureFailure can report why.
        g_loader.store(loader);
        if (!g_started)
            return;
        auto* observer = new CBLLDumpCatchUpload();
        IBLLDumpCatchMgr* manager = loader->root()->dumpCatchMgr();
        // A missing manager or a refused registration is only logged; the returned flag comes from
        // load() alone.
        if (!manager || !manager->registerObserver(observer))
            shell::DebugOutput(QStringLiteral("Err:crash handlers not installed,%1\r\n").arg(folder));
    });
    return g_started;
}

QString CrashCaptureFailure()
{
    const CCatchHelperDll* loader = g_loader.load();
    return loader ? loader->failure() : QString();
}

}  // namespace online
