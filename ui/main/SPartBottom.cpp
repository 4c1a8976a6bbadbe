#include "SPartBottom.h"

#include "Text.h"

#include <QLabel>
#include <QPushButton>

namespace ui {

SPartBottom::SPartBottom(QWidget* mainWindow, QWidget* bottomHost) : main_(mainWindow), host_(bottomHost) {}

void SPartBottom::OnInit()
{
    if (auto* version = host_->findChild<QLabel*>(QStringLiteral("version")))
        version->setText(shell::Text::tr("版本号：v") + QLatin1String(kVersion));
    // The website and customer-service buttons lead to the product services, which are not
    // configured here: they stay hidden rather than do nothing.
    for (const char* name : {"btn_web", "btn_customer", "btn_update"}) {
        if (auto* button = host_->findChild<QPushButton*>(QLatin1String(name)))
            button->hide();
    }
    initialised_ = true;
}

}  // namespace ui
