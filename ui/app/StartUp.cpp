#include "StartUp.h"

#include "CBLLAppSelfCheck.h"
#include "CSingleExe.h"
#include "CTextTranslator.h"
#include "CUiRoot.h"
#include "CrashCapture.h"
#include "DebugOutput.h"
#include "Layouts.h"
#include "OpenAddress.h"
#include "SDlgTipChina.h"
#include "SFocusRing.h"
#include "SPartCaption.h"
#include "Text.h"
#include "UpdateWorkFolder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>
#include <sys/resource.h>

#include <cstdio>

#ifndef NORVALE_PRODUCT_PAGE
#define NORVALE_PRODUCT_PAGE ""
#endif

namespace ui {

namespace {

using shell::Text;

// Many files may be open at once during batch work.
void RaiseOpenFileLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    const rlim_t wanted = limit.rlim_max == RLIM_INFINITY ? 8192 : std::min<rlim_t>(8192, limit.rlim_max);
    if (limit.rlim_cur < wanted) {
        limit.rlim_cur = wanted;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Loads the crash-catch module and registers the crash observer, before anything else runs;
// a failure is shown once the application exists.
void StartCrashCapture()
{
    online::StartCrashCapture();
}

// The one message box of a failed crash-capture start; the program goes on without it.
void ShowCrashCaptureFailure()
{
    const QString failure = online::CrashCaptureFailure();
    if (failure.isEmpty())
        return;
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        std::fprintf(stderr, "norvale: %s\n", failure.toUtf8().constData());
        return;
    }
    QMessageBox box(QMessageBox::Information, Text::tr("提示"), failure, QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

bool HasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
        !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

void LoadStyleSheet(QApplication& app)
{
    QFile style(QStringLiteral(":/style/norvale.qss"));
    if (style.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(style.readAll()));
}

void ShowIncompleteInstallation()
{
    SDlgTipChina dialog(SPartCaption::ProductName(), Text::tr("检测到程序不完整，请重新下载安装！"), QString(),
                        QString(), Text::tr("下载软件"), Text::tr("取消"));
    if (dialog.RunModal(nullptr) != widgets::kCodeOk)
        return;
    const QString page = ProductPageAddress();
    if (page.isEmpty())
        shell::DebugOutput(QStringLiteral("no product page is configured (NORVALE_PRODUCT_PAGE)\n"));
    else
        OpenWebAddress(page);
}

}  // namespace

CommandLineFiles ResolveCommandLineFiles(const QStringList& arguments, const QString& workingDir)
{
    CommandLineFiles files;
    const QDir base(workingDir);
    for (const QString& argument : arguments) {
        if (argument.isEmpty())
            continue;
        const QUrl url(argument);
        const QString path = url.isLocalFile() ? url.toLocalFile() : argument;
        const QFileInfo info(base, path);
        if (info.exists())
            files.existing.append(QDir::cleanPath(info.absoluteFilePath()));
        else
            files.missing.append(argument);
    }
    return files;
}

QString MissingFilesText(const QStringList& missing)
{
    constexpr qsizetype kNamed = 5;
    QStringList lines{Text::tr("找不到以下文件或文件夹：")};
    lines += missing.mid(0, kNamed);
    if (missing.size() > kNamed)
        lines.append(Text::tr("以及其他%1个").arg(missing.size() - kNamed));
    return lines.join(u'\n');
}

QString ProductPageAddress()
{
    const QString configured = qEnvironmentVariable("NORVALE_PRODUCT_PAGE");
    return configured.isEmpty() ? QStringLiteral(NORVALE_PRODUCT_PAGE) : configured;
}

int RunProgram(int argc, char** argv)
{
    if (!HasDisplay()) {
        std::fputs("norvale: no display to open a window on (DISPLAY and WAYLAND_DISPLAY are unset); "
                   "use norvale-cli to convert from the command line\n",
                   stderr);
        return 1;
    }
    RaiseOpenFileLimit();
    StartCrashCapture();

    // The window class the single-instance search looks for is the application's name.
    QCoreApplication::setApplicationName(QStringLiteral("MainClsNorvaleConv"));
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);  // the web views need it before the application
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("norvale"));
    // Files and folders the desktop asks us to open ("Open with Norvale") join the list; they are
    // relative to the folder we were started in, which the next line leaves.
    const CommandLineFiles openFiles =
        ResolveCommandLineFiles(QCoreApplication::arguments().mid(1), QDir::currentPath());
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    app.setWindowIcon(QIcon::fromTheme(QStringLiteral("norvale"), QIcon(QStringLiteral(":/icons/norvale.svg"))));
    RegisterLayouts();
    shell::CTextTranslator::InstallForUser(app);
    shell::CTextTranslator::InstallQtForUser(app);
    ShowCrashCaptureFailure();
    LoadStyleSheet(app);
    widgets::SFocusRing::Install();

    shell::CSingleExe& guard = shell::CSingleExe::Instance();
    guard.SetMutexName(QStringLiteral("MUTEX_NorvaleConv"));
    guard.SetWindowClass(QCoreApplication::applicationName());
    guard.SetWindowTitle(SPartCaption::ProductName());
    guard.UseStartupTimeout();
    if (guard.Acquire() != shell::CSingleExe::Outcome::First)
        return 0;

    if (!shell::CBLLAppSelfCheck().Check()) {
        ShowIncompleteInstallation();
        return 0;
    }
    // What an updater killed half-way left beside the program folder.
    online::UpdateWorkFolder::RemoveStale(QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath());

    CUiRoot root;
    return root.RunMainWindow(openFiles.existing, openFiles.missing);
}

}  // namespace ui
