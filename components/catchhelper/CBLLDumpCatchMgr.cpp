#include "CBLLDumpCatchMgr.h"

#include "CSysInfo.h"
#include "CrashHandler.h"
#include "DebugOutput.h"

#include <QDir>
#include <QFileInfo>
#include <dlfcn.h>
#include <unistd.h>

namespace catchhelper {

namespace {

// The folder this module was loaded from: the program's folder, where the reporter lives.
QString ModuleFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&getBLLDumpCatchMgrExportInterface), &info) == 0 || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

}  // namespace

bool CBLLDumpCatchMgr::registerObserver(online::CDumpCatchObserverBase* observer)
{
    if (!observer)
        return false;
    observer_.store(observer);
    const QString folder = ModuleFolder();
    QString reporter =
        folder.isEmpty() ? QString() : QDir(folder).filePath(QString::fromLatin1(online::kCrashReporterProgram));
    const QByteArray reporterPath = reporter.toLocal8Bit();
    if (reporter.isEmpty() || access(reporterPath.constData(), X_OK) != 0) {
        // Crashes still end the process with their signal; they are only not reported.
        shell::DebugOutput(QStringLiteral("Err:crash reporter missing,%1\r\n").arg(reporter));
        reporter.clear();
    }
    const QByteArray sysName = shell::CSysInfo::GetOsName().toUtf8();
    return InstallCrashHandlers(reporter.isEmpty() ? "" : reporterPath.constData(), sysName.constData());
}

}  // namespace catchhelper

extern "C" __attribute__((visibility("default"))) online::IBLLDumpCatchMgrExport* getBLLDumpCatchMgrExportInterface()
{
    static catchhelper::CBLLDumpCatchMgrExport root;
    return &root;
}
