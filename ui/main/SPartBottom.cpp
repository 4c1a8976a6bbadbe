#include "SPartBottom.h"

#include "CEngineBridge.h"
#include "OpenAddress.h"
#include "ProductServices.h"
#include "SPartCaption.h"
#include "ServiceSettings.h"
#include "Text.h"

#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace ui {

SPartBottom::SPartBottom(QWidget* mainWindow, QWidget* bottomHost, CEngineBridge& bridge)
    : main_(mainWindow), host_(bottomHost), bridge_(bridge)
{
    const bool dark = ThemeName() == QLatin1String("dark") || ThemeName() == QLatin1String("panda");
    const QString suffix = dark ? QStringLiteral("_black") : QString();
    webSkin_ = QStringLiteral("gs_btn_web") + suffix;
    customerSkin_ = QStringLiteral("gs_btn_customer") + suffix;
    updateSkin_ = QStringLiteral("gs_btn_update") + suffix;
}

bool SPartBottom::IsNewerVersion(const QString& latest)
{
    return latest > QLatin1String(SPartCaption::kVersionNumber);
}

void SPartBottom::OnInit()
{
    online::IProductServices& services = online::ProductServices();
    const online::ServiceSettings& settings = online::Services();
    const auto button = [this](const char* name) { return host_->findChild<QPushButton*>(QLatin1String(name)); };

    // A button that has nowhere to lead stays hidden rather than do nothing.
    if (QPushButton* web = button("btn_web")) {
        web->setVisible(online::IsWebAddress(services.WebsiteAddress()) || online::IsWebAddress(settings.productPage));
        QObject::connect(web, &QPushButton::clicked, web, [this] { OpenWebsite(); });
    }
    if (QPushButton* customer = button("btn_customer")) {
        customer->setVisible(online::ProductServicesLoaded() &&
                             (online::IsWebAddress(services.ConfigValue(QStringLiteral("CustomerServiceUrl"))) ||
                              online::IsWebAddress(settings.appServiceBase)));
        QObject::connect(customer, &QPushButton::clicked, customer, [this] { OnCustomerService(); });
    }
    if (QPushButton* update = button("btn_update")) {
        update->setVisible(IsNewerVersion(services.LatestVersion()));
        QObject::connect(update, &QPushButton::clicked, update, [this] { OnUpdateButton(); });
    }
    if (auto* version = host_->findChild<QLabel*>(QStringLiteral("version")))
        version->setText(shell::Text::tr("版本号：v") + QLatin1String(kVersion));
    initialised_ = true;
    ApplySkins();
}

void SPartBottom::OpenWebsite()
{
    const QString website = online::ProductServices().WebsiteAddress();
    OpenWebAddress(website.isEmpty() ? online::Services().productPage : website);
}

void SPartBottom::OnCustomerService()
{
    online::ProductServices().OpenCustomerService(SPartCaption::ProductName(), QStringLiteral("pc_button"), 0,
                                                  online::Services().appServiceBase);
}

void SPartBottom::OnUpdateButton()
{
    // The caption runs the same check as its menu item.
    bridge_.PostCommand(int(MenuCommand::CheckUpdate));
}

void SPartBottom::SetSkins(const QString& web, const QString& customer, const QString& update)
{
    if (!web.isEmpty())
        webSkin_ = web;
    if (!customer.isEmpty())
        customerSkin_ = customer;
    if (!update.isEmpty())
        updateSkin_ = update;
    if (initialised_)
        ApplySkins();
}

void SPartBottom::ApplySkins()
{
    const std::pair<const char*, const QString*> skins[] = {
        {"btn_web", &webSkin_}, {"btn_customer", &customerSkin_}, {"btn_update", &updateSkin_}};
    for (const auto& [name, skin] : skins) {
        if (auto* button = host_->findChild<QPushButton*>(QLatin1String(name))) {
            button->setProperty("skin", *skin);
            button->style()->unpolish(button);  // the style sheet selects on the property
            button->style()->polish(button);
        }
    }
}

}  // namespace ui
