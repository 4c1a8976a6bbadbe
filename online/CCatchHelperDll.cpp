/*
 * Loads the crash-catch shared library from one fixed folder with dlopen, looks up its exported
 * factory with dlsym and keeps the root interface that factory returns. load() calls reset()
 * first, so each attempt starts with no handle and cleared pointers. On failure it records an
 * untranslated message template with its argument, plus a diagnostic line, which failure() and
 * detail() expose afterwards.
 */
#include "CCatchHelperDll.h"

#include "AppFolders.h"
#include "DebugOutput.h"
#include "SysPath.h"
#include "Text.h"

#include <dlfcn.h>

namespace online {

using shell::Text;

// The empty-folder fallback is resolved once here, so every later load() searches the same folder.
CCatchHelperDll::CCatchHelperDll(const QString& folder)
    : folder_(folder.isEmpty() ? shell::AppFolders::ProgramFolder() : folder)
{
}

bool CCatchHelperDll::reset()
{
    release();
    return true;
}

bool CCatchHelperDll::load()
{
    reset();
    // Cleared before the attempt so a successful load leaves failure() and detail() empty;
    // failureValue_ keeps its old text, but failure() ignores it while the template is null.
    failureText_ = nullptr;
    detail_.clear();
    const QString file = QString::fromLatin1(kDumpCatchLibrary);
    // Only the program folder: never the library path or the current folder.
    const QString path = shell::JoinPath(folder_, file);
    // NODELETE: its signal handlers must never point at unmapped code, even after unload().
    handle_ = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    // The three checks run in order and stop at the first failure; root_ was nulled by reset(), so
    // it alone decides the result.
    if (!handle_) {
        failureText_ = QT_TRANSLATE_NOOP("text", "无法加载DLL,%1");
        failureValue_ = file;
        detail_ =
            QStringLiteral("Error:crash-catch module not loaded,%1,%2").arg(path, QString::fromLocal8Bit(dlerror()));
    } else if (!(export_ = reinterpret_cast<DumpCatchExportFunction>(dlsym(handle_, kDumpCatchExport)))) {
        failureText_ = QT_TRANSLATE_NOOP("text", "无法获取导出函数,%1");
        failureValue_ = QLatin1String(kDumpCatchExport);
        detail_ = QStringLiteral("Error:export missing,%1,%2").arg(path, QLatin1String(kDumpCatchExport));
    } else if (!(root_ = export_())) {
        failureText_ = QT_TRANSLATE_NOOP("text", "函数返回空,%1");
        failureValue_ = QLatin1String(kDumpCatchExport);
        detail_ = QStringLiteral("Error:export returned null,%1,%2").arg(path, QLatin1String(kDumpCatchExport));
    }
    if (!detail_.isEmpty())
        shell::DebugOutput(detail_ + QStringLiteral("\r\n"));
    return root_ != nullptr;
}

QString CCatchHelperDll::failure() const
{
    // Translation happens on each call rather than in load(), so a translator installed after the
    // failed load still applies.
    return failureText_ ? Text::tr(failureText_).arg(failureValue_) : QString();
}

bool CCatchHelperDll::unload()
{
    if (!handle_)
        return true;
    // With RTLD_NODELETE the library stays mapped even after dlclose succeeds; handle_ is dropped
    // either way, so a second unload() returns true.
    const bool ok = dlclose(handle_) == 0;
    handle_ = nullptr;
    return ok;
}

void CCatchHelperDll::clear()
{
    handle_ = nullptr;
    export_ = nullptr;
    root_ = nullptr;
}

bool CCatchHelperDll::release()
{
    const bool ok = unload();
    clear();
    return ok;
}

}  // namespace online
