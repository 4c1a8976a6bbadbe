/*
 * Runs the update check as a chain of steps, and any step can end it. The source must be usable,
 * the announced version must be newer, and the user must agree unless the update is forced. The
 * program path must be known, the updater arguments must build, and the updater beside the program
 * must be executable and start. The file also turns the recorded result of the last update into a
 * tip. A function-local static lets tests swap the program file.
 */
#include "CheckUpdate.h"

#include "DebugOutput.h"
#include "ProductServices.h"
#include "SDlgTipChina.h"
#include "SysWindow.h"
#include "ServiceSettings.h"
#include "Text.h"
#include "UpdateOutcome.h"
#include "UpdateTrust.h"
#include "UpdaterCommandLine.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QWidget>
#include <cerrno>
#include <unistd.h>

namespace ui {

using shell::Text;

namespace {

QString& ProgramFileOverride()
{
    // This function-local static holds one path for the process; it stays empty until
    // SetUpdateProgramFile sets it.
    static QString path;
    return path;
}

QString OwnProgramFile()
{
    if (!ProgramFileOverride().isEmpty())
        return ProgramFileOverride();
    const QString path = QCoreApplication::applicationFilePath();
    // When Qt reports no path, the /proc/self/exe link names the running executable. If that link
    // cannot be read either, the text is empty.
    return path.isEmpty() ? QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget() : path;
}

int ShowTip(QWidget* owner, const QString& text, const QString& okText, const QString& cancelText)
{
    SDlgTipChina dialog(Text::tr("提示"), okText, cancelText, owner);
    dialog.AddLine(text);
    return dialog.RunModal(owner);
}

void ShowError(QWidget* owner, const QString& text)
{
    ShowTip(owner, text, Text::tr("确认"), QString());
}

// The main window, raised and given the focus, or null when there is none.
QWidget* ActivateMainWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // Only a visible top-level widget named XML_MAINWND counts, and the first one found is
        // returned.
        if (widget->objectName() != QStringLiteral("XML_MAINWND") || !widget->isVisible())
            continue;
        widget->raise();
        widget->activateWindow();
        // On the X11 (xcb) platform, the native window id is also handed to shell::ActivateWindow.
        if (QGuiApplication::platformName() == QStringLiteral("xcb"))
            shell::ActivateWindow(widget->winId());
        return widget;
    }
    return nullptr;
}

// errno-like code for an updater that cannot be run: 2 when it is missing.
int UpdaterProblem(const QString& path)
{
    const QByteArray local = QFile::encodeName(path);
    // access with X_OK tests whether the file can be executed. On failure, errno carries the
    // reason, for example ENOENT (2) for a missing updater.
    if (::access(local.constData(), X_OK) != 0)
        return errno;
    // access also succeeds on a searchable directory, so a path that is not a regular file is
    // reported as EACCES.
    return QFileInfo(path).isFile() ? 0 : EACCES;
}

}  // namespace

QString UpdateUnavailableReason(const QString& baseAddress)
{
    return online::UpdateSourceProblem(baseAddress, online::ConfiguredUpdateTrust().publicKeys);
}

QString UpdateOutcomeText(const online::UpdateOutcome& outcome)
{
    using Failure = online::UpdateOutcome::Failure;
    QString reason;
    switch (outcome.failure) {
    case Failure::None:
        return Text::tr("已更新到版本 %1。").arg(outcome.version);
    case Failure::NoSource:
        reason = Text::tr("没有可用的更新来源");
        break;
    case Failure::Signature:
        reason = Text::tr("更新信息的签名无效");
        break;
    case Failure::Insecure:
        reason = Text::tr("更新地址不安全（不是 https）");
        break;
    case Failure::Version:
        reason = Text::tr("提供的版本不比当前版本新");
        break;
    case Failure::Download:
        reason = Text::tr("无法下载更新");
        break;
    case Failure::Package:
        reason = Text::tr("更新包已损坏或无效");
        break;
    case Failure::Startup:
        reason = Text::tr("新版本无法启动，已恢复原版本");
        break;
    case Failure::Other:
        reason = Text::tr("更新过程出错");
        break;
    }
    // Each failure other than None reaches the user through this same sentence, with its own
    // reason.
    return Text::tr("更新未完成，当前版本保持不变：%1。").arg(reason);
}

void ShowLastUpdateOutcome(QWidget* owner)
{
    const std::optional<online::UpdateOutcome> outcome = online::TakeUpdateOutcome();
    if (!outcome)
        return;
    // The detail goes only to debug output; the user sees the text from UpdateOutcomeText.
    if (!outcome->detail.isEmpty())
        shell::DebugOutput(QStringLiteral("the last update: %1\n").arg(outcome->detail));
    ShowTip(owner, UpdateOutcomeText(*outcome), Text::tr("确认"), QString());
}

void SetUpdateProgramFile(const QString& path)
{
    ProgramFileOverride() = path;
}

bool CheckUpdate(QWidget* parent, const QString& baseAddress, bool manual)
{
    // Without an https source and a key to check releases with, the updater could only fail:
    // nothing is offered and the program keeps running.
    const QString problem = UpdateUnavailableReason(baseAddress);
    if (!problem.isEmpty()) {
        shell::DebugOutput(QStringLiteral("CheckUpdate: no update is offered: %1\n").arg(problem));
        if (manual)
            ShowTip(parent, Text::tr("无法检查更新：没有可用的更新来源。"), Text::tr("确认"), QString());
        return false;
    }
    online::IProductServices& services = online::ProductServices();
    // An automatic check with nothing newer ends silently; only a manual check tells the user.
    if (!online::IsNewerVersion(services.LatestVersion(), services.CurrentVersion())) {
        if (manual)
            ShowTip(parent, Text::tr("当前已是最新版！"), Text::tr("确认"), QString());
        return false;
    }

    const bool forced = online::IsForcedUpdate(services.ConfigValue(QStringLiteral("ForceUpdate")));
    QWidget* mainWindow = ActivateMainWindow();
    // The tip goes over the main window when one is visible, and over the parent otherwise. A
    // forced update gets no cancel text.
    const int answer = ShowTip(mainWindow ? mainWindow : parent, Text::tr("检测到新版本，是否关闭软件并更新？"),
                               Text::tr("更新"), forced ? QString() : Text::tr("取消"));
    // For example, when forced is true, any answer carries on. When forced is false, any answer
    // other than kCodeOk returns false.
    if (answer != widgets::kCodeOk && !forced)
        return false;

    const QString programFile = OwnProgramFile();
    if (programFile.isEmpty()) {
        ShowError(parent, Text::tr("Error:无法获取本产品路径"));
        return false;
    }

    const auto arguments = online::UpdaterArguments(
        online::MakeUpdaterPairs(programFile, baseAddress, services.VersionForm(), QCoreApplication::applicationPid(),
                                 services.LatestVersion()));
    if (!arguments) {
        // A value with a double quote would turn into other arguments of the updater.
        shell::DebugOutput(QStringLiteral("CheckUpdate: a value for the updater holds a double quote"));
        return false;
    }

    const QString updater = online::UpdaterPath(programFile);
    int code = UpdaterProblem(updater);
    if (code == 0) {
        // The detached updater outlives this process, and true tells the caller to close the
        // program.
        if (QProcess::startDetached(updater, *arguments))
            return true;
        // An updater that passed the checks but failed to start is reported as ENOEXEC.
        code = ENOEXEC;
    }
    // The user sees the errno-like code in the error text.
    ShowError(parent, Text::tr("Error:无法启动更新器,%1").arg(code));
    return false;
}

}  // namespace ui
