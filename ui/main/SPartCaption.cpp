/*
 * Runs the caption strip and the program's start-up. OnInit reports progress to the start
 * animation, sets the titles and initialises the product services once per process. It then
 * fetches the server configuration and posts either startupFinished or startupStepsDone through
 * the bridge. The bridge's signals lead back to OnStartupFinished, which shows the window and runs
 * the automatic update check, and to OnStartupStepsDone, which may warn once about the network.
 * The menu posts its choice through the bridge, and OnCommand handles every id except Settings.
 * When an update check succeeds, closingForUpdate_ is set and a close is posted, so ConfirmClose
 * agrees without asking.
 */
#include "SPartCaption.h"

#include "CEngineBridge.h"
#include "CStartAnimationPipe.h"
#include "CheckUpdate.h"
#include "DebugOutput.h"
#include "NetworkState.h"
#include "OpenAddress.h"
#include "ProductServices.h"
#include "ProductServicesInit.h"
#include "SDlgTipChina.h"
#include "SDlgWke.h"
#include "ServiceSettings.h"
#include "Text.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <atomic>
#include <utility>

namespace ui {

using shell::Text;

namespace {

// This is a process-wide flag. exchange returns the old value, so only the first caller, on any
// thread, runs Initialize.
std::atomic<bool> g_servicesInitialised{false};

}  // namespace

SPartCaption::SPartCaption(QWidget* mainWindow, QWidget* captionHost, CEngineBridge& bridge,
                           const IConnectivity& connectivity)
    : main_(mainWindow)
    , host_(captionHost)
    , bridge_(bridge)
    , connectivity_(connectivity)
{
    // Both reports are posted from OnInit, so these connections must exist before the part is
    // initialised.
    QObject::connect(&bridge_, &CEngineBridge::startupFinished, main_, [this] { OnStartupFinished(); });
    QObject::connect(&bridge_, &CEngineBridge::startupStepsDone, main_, [this] { OnStartupStepsDone(); });
}

void SPartCaption::OnInit()
{
    shell::CStartAnimationPipe& splash = shell::CStartAnimationPipe::Instance();
    splash.SendState(Text::tr("加载中..."));
    splash.SendProgress(30);

    if (auto* title = host_->findChild<QLabel*>(QStringLiteral("text_title")))
        title->setText(ProductName());
    main_->setWindowTitle(ProductName());
    if (auto* menu = host_->findChild<QPushButton*>(QStringLiteral("btn_menu")))
        QObject::connect(menu, &QPushButton::clicked, menu, [this] { OnMenuButton(); });

    InitProductServices();
    online::IProductServices& services = online::ProductServices();
    // winId() gives the window a native handle, creating one if it has none yet, so the services
    // receive a real handle even before the window is shown.
    services.SetMainWindow(uintptr_t(main_->winId()));
    const bool configured = services.FetchServerConfig();
    // Statistics start only when the server's report switch is exactly "1".
    if (services.ReportSwitch() == QLatin1String("1")) {
        services.StatSetProductKey(QStringLiteral("norvale_key"));
        services.StatSetAppKey(online::Services().statisticsKey);
        services.StatStart();
        services.StatSetOption(0);
    }
    splash.SendProgress(60);

    // When the configuration was fetched, OnStartupFinished closes the start animation later.
    // Otherwise it closes here at 100, and start-up goes straight to the steps-done report with no
    // automatic update check.
    if (configured) {
        bridge_.PostStartupFinished();
        return;
    }
    splash.SendProgress(100);
    splash.SendExit();
    bridge_.PostStartupStepsDone();
}

void SPartCaption::InitProductServices()
{
    if (!g_servicesInitialised.exchange(true))
        online::ProductServices().Initialize(online::StandardProductServicesInit());
}

bool SPartCaption::OnCommand(int id)
{
    // An id outside the enum matches no case and falls through to return false, the same as
    // Settings.
    switch (MenuCommand(id)) {
    case MenuCommand::Help:
        OpenHelp();
        return true;
    case MenuCommand::Feedback:
        ShowWebDialog(SDlgWke::kModeFeedback);
        return true;
    case MenuCommand::CheckUpdate:
        RunUpdateCheck(true);
        return true;
    case MenuCommand::About:
        ShowWebDialog(SDlgWke::kModeAbout);
        return true;
    case MenuCommand::Settings:
        break;  // the main window's
    }
    return false;
}

void SPartCaption::OnStartupFinished()
{
    // The step is marked unfinished while the update check may still run, so no early completion
    // can be seen.
    startupSteps_[QStringLiteral("UpdateApp")] = false;
    shell::CStartAnimationPipe& splash = shell::CStartAnimationPipe::Instance();
    splash.SendProgress(80);
    splash.SendProgress(100);
    splash.SendExit();
    main_->showNormal();

    // What the last update did comes before any new offer.
    ShowLastUpdateOutcome(main_);
    if (updateCheckAllowed_) {
        RunUpdateCheck(false);
        // If the check found an update, it has already posted a close, so start-up is not reported
        // as done.
        if (closingForUpdate_)
            return;
    }
    startupSteps_[QStringLiteral("UpdateApp")] = true;
    // With UpdateApp as the only step, this is true as soon as that step is marked; any further
    // step in the map would hold back the report until it is also marked true.
    const bool allDone =
        std::all_of(startupSteps_.begin(), startupSteps_.end(), [](const auto& step) { return step.second; });
    if (allDone)
        bridge_.PostStartupStepsDone();
}

void SPartCaption::OnStartupStepsDone()
{
    ShowLastUpdateOutcome(main_);
    // exchange sets the flag and returns its old value, so only the first call goes past this
    // line.
    if (std::exchange(offlineNoticeAsked_, true))
        return;
    // Even when the program is online, the flag is already set, so a later loss of the network
    // never brings up this notice.
    if (connectivity_.Current() == Connectivity::Online)
        return;
    SDlgTipChina dialog(Text::tr("错误"), Text::tr("网络异常，请检测网络连接情况。"), QString(), QString(),
                        Text::tr("确认"), QString(), main_);
    dialog.RunModal(main_);
}

int SPartCaption::ConfirmClose()
{
    if (closingForUpdate_)
        return 1;
    SDlgTipChina dialog(Text::tr("提示"), Text::tr("是否关闭客户端?"), QString(), QString(), Text::tr("确定"),
                        Text::tr("取消"), main_);
    // The dialog's code is returned unchanged; the main window treats 1 as consent to close.
    return dialog.RunModal(main_);
}

void SPartCaption::RunUpdateCheck(bool manual)
{
    if (!updateCheckAllowed_)
        return;
    // Only a true result closes the program. The flag is set before the close is posted, so
    // ConfirmClose returns 1 without showing its question.
    if (!CheckUpdate(nullptr, online::Services().appServiceBase, manual))
        return;
    closingForUpdate_ = true;
    bridge_.PostClose();
}

void SPartCaption::OpenHelp()
{
    // The server-side value comes first; the configured help page is only the fallback.
    QString address = online::ProductServices().ConfigValue(QStringLiteral("jcurl"));
    if (address.isEmpty())
        address = online::Services().helpPage;
    if (address.isEmpty()) {
        // With no help page anywhere, the only effect is a debug message.
        shell::DebugOutput(QStringLiteral("no help page is configured (HelpPage in config.ini [Services])\n"));
        return;
    }
    OpenWebAddress(address);
}

void SPartCaption::ShowWebDialog(int mode)
{
    SDlgWke dialog(mode, ProductName(), online::Services().appServiceBase, main_);
    dialog.RunModal(main_);
}

void SPartCaption::OnMenuButton()
{
    auto* button = host_->findChild<QPushButton*>(QStringLiteral("btn_menu"));
    if (!button)
        return;
    QMenu menu(main_);
    menu.setObjectName(QStringLiteral("menu"));
    const std::pair<const char*, MenuCommand> items[] = {
        {QT_TRANSLATE_NOOP("text", "通用设置"), MenuCommand::Settings},
        {QT_TRANSLATE_NOOP("text", "软件教程"), MenuCommand::Help},
        {QT_TRANSLATE_NOOP("text", "检查更新"), MenuCommand::CheckUpdate},
        {QT_TRANSLATE_NOOP("text", "问题反馈"), MenuCommand::Feedback},
        {QT_TRANSLATE_NOOP("text", "关于我们"), MenuCommand::About},
    };
    for (const auto& [text, command] : items)
        menu.addAction(Text::tr(text))->setData(int(command));
    // The gap grows with the screen's DPI: at 120 dpi the scale is 125 and the gap is int(12.5 +
    // 0.5) = 13 pixels; with no screen the scale stays at 100, giving 10 pixels.
    const qreal scale = button->screen() ? button->screen()->logicalDotsPerInchX() * 100 / 96 : 100;
    const int gap = int(10 * scale / 100 + 0.5);
    // exec blocks until an item is chosen, and returns null when the menu is dismissed.
    const QAction* chosen = menu.exec(button->mapToGlobal(QPoint(0, button->height() + gap)));
    if (chosen)
        bridge_.PostCommand(chosen->data().toInt());
}

}  // namespace ui
