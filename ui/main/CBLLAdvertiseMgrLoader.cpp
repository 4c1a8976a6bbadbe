/*
 * Opens the advertisement module with dlopen and looks up its four entry points with dlsym. Any
 * failure goes to Fail, which calls the handler if one is set and otherwise shows a warning and
 * ends the process. The module stays open until the loader is destroyed.
 */
#include "CBLLAdvertiseMgrLoader.h"

#include "DebugOutput.h"
#include "Text.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace ui {

namespace {

CBLLAdvertiseMgrLoader::FailureHandler& Handler()
{
    // The handler is a function-local static, created on first use and empty until set.
    static CBLLAdvertiseMgrLoader::FailureHandler handler;
    return handler;
}

template <typename Function> Function Resolve(void* module, const char* name)
{
    // Without a module each function resolves to null.
    return module ? reinterpret_cast<Function>(dlsym(module, name)) : nullptr;
}

}  // namespace

QString CBLLAdvertiseMgrLoader::DefaultPath()
{
    return QCoreApplication::applicationDirPath() + u'/' + QLatin1String(adv::kModuleFile);
}

void CBLLAdvertiseMgrLoader::SetFailureHandler(FailureHandler handler)
{
    Handler() = std::move(handler);
}

CBLLAdvertiseMgrLoader::CBLLAdvertiseMgrLoader(const QString& path)
{
    // RTLD_NOW resolves every symbol at load, so unresolved dependencies fail here; RTLD_LOCAL
    // keeps the module's symbols from serving later loads.
    module_ = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module_) {
        // dlerror is read straight away, because the next dl call would clear it.
        const char* error = dlerror();
        shell::DebugOutput(QStringLiteral("advertisement module '%1' not loaded: %2\n")
                               .arg(path, QString::fromLocal8Bit(error ? error : "")));
        Fail(shell::Text::tr("error:can't load adv,please reinstall"));
        // This return matters only with a handler set, since the default never returns.
        return;
    }
    getManager_ = Resolve<adv::GetManagerFunction>(module_, adv::kGetManager);
    getManager2_ = Resolve<adv::GetManagerFunction>(module_, adv::kGetManager2);
    releaseManager_ = Resolve<adv::ReleaseManagerFunction>(module_, adv::kReleaseManager);
    releaseManager2_ = Resolve<adv::ReleaseManagerFunction>(module_, adv::kReleaseManager2);
    if (!IsLoaded()) {
        shell::DebugOutput(QStringLiteral("advertisement module '%1' lacks an export\n").arg(path));
        Fail(shell::Text::tr("error:can't get adv function,,please reinstall"));
    }
}

CBLLAdvertiseMgrLoader::~CBLLAdvertiseMgrLoader()
{
    if (module_)
        dlclose(module_);
}

void CBLLAdvertiseMgrLoader::Fail(const QString& message)
{
    // A handler returns control, and the constructor then goes on with null functions.
    if (Handler()) {
        Handler()(message);
        return;
    }
    QMessageBox box(QMessageBox::Warning, shell::Text::tr("提示"), message, QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
    // Nothing has been started that needs saving; half-built windows are not torn down.
    std::fflush(nullptr);
    // _Exit skips atexit handlers and static destructors, so buffered output is flushed first.
    std::_Exit(0);
}

}  // namespace ui
