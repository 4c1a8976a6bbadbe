#include "SPartCaption.h"

#include "CEngineBridge.h"
#include "CStartAnimationPipe.h"
#include "SDlgTipChina.h"
#include "Text.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>

namespace ui {

using shell::Text;

SPartCaption::SPartCaption(QWidget* mainWindow, QWidget* captionHost, CEngineBridge& bridge)
    : main_(mainWindow), host_(captionHost), bridge_(bridge)
{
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

    // Without product services there is no server configuration to wait for: loading is done.
    splash.SendProgress(60);
    splash.SendProgress(100);
    splash.SendExit();
    bridge_.PostUserMessage(UM_STARTUP_STEPS_DONE);
}

bool SPartCaption::OnCommand(int code, int id)
{
    return false;  // the settings command (7) is the main window's; the rest come with the services
}

bool SPartCaption::OnUserMessage(unsigned message, uintptr_t, intptr_t, intptr_t& result)
{
    result = 0;
    return message == UM_STARTUP_FINISHED || message == UM_STARTUP_STEPS_DONE;
}

int SPartCaption::ConfirmClose()
{
    if (closingForUpdate_)
        return 1;
    SDlgTipChina dialog(Text::tr("提示"), Text::tr("是否关闭客户端?"), QString(), QString(), Text::tr("确定"),
                        Text::tr("取消"), main_);
    return dialog.RunModal(main_);
}

void SPartCaption::OnMenuButton()
{
    auto* button = host_->findChild<QPushButton*>(QStringLiteral("btn_menu"));
    if (!button)
        return;
    QMenu menu(main_);
    menu.setObjectName(QStringLiteral("menu"));
    QAction* settings = menu.addAction(Text::tr("通用设置"));
    settings->setData(int(MenuCommand::Settings));
    const qreal scale = button->screen() ? button->screen()->logicalDotsPerInchX() * 100 / 96 : 100;
    const int gap = int(10 * scale / 100 + 0.5);
    const QAction* chosen = menu.exec(button->mapToGlobal(QPoint(0, button->height() + gap)));
    if (chosen)
        bridge_.PostCommand(chosen->data().toInt());
}

}  // namespace ui
