/*
 * Runs the main window's bottom strip: it picks the skin names of the website, customer-service
 * and update buttons, shows each button only when it has somewhere to lead, wires their clicks,
 * fills in the version label and may host an advertisement web view. The constructor only stores
 * the skin names, and OnInit pushes them onto the buttons. Until then, SetSkins just replaces the
 * stored names. The advertisement module, created in the constructor, is bound during OnInit.
 * Scripts arriving through the bridge run in the advertisement view only if that view exists.
 */
#include "SPartBottom.h"

#include "CEngineBridge.h"
#include "CheckUpdate.h"
#include "OpenAddress.h"
#include "ProductServices.h"
#include "ProductServicesInit.h"
#include "SPartCaption.h"
#include "SWkeWebkit.h"
#include "ServiceSettings.h"
#include "Text.h"
#include "UpdaterCommandLine.h"
#include "Version.h"
#include "WebTrust.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLayout>

#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace ui {

SPartBottom::SPartBottom(QWidget* mainWindow, QWidget* bottomHost, CEngineBridge& bridge)
    : main_(mainWindow)
    , host_(bottomHost)
    , bridge_(bridge)
{
    // The dark and panda themes use the _black variant of each skin, so gs_btn_web becomes
    // gs_btn_web_black; any other theme keeps the plain names.
    const bool dark = ThemeName() == QLatin1String("dark") || ThemeName() == QLatin1String("panda");
    const QString suffix = dark ? QStringLiteral("_black") : QString();
    webSkin_ = QStringLiteral("gs_btn_web") + suffix;
    customerSkin_ = QStringLiteral("gs_btn_customer") + suffix;
    updateSkin_ = QStringLiteral("gs_btn_update") + suffix;
    advertise_ = std::make_unique<CBLLAdvertiseUI>(std::make_unique<CBLLAdvertiseMgrLoader>());
    // The main window is the connection's context, so the connection ends with it; adView_ is a
    // QPointer, so once the view is deleted it reads as null and the script is dropped.
    QObject::connect(&bridge_, &CEngineBridge::adScriptArrived, main_, [this](const QString& script) {
        if (adView_)
            adView_->RunScript(script);
    });
}

SPartBottom::~SPartBottom() = default;

void SPartBottom::OnInit()
{
    online::IProductServices& services = online::ProductServices();
    const online::ServiceSettings& settings = online::Services();
    // findChild searches the host's whole subtree by object name and returns null when nothing
    // matches, so a layout without a given button just skips that block.
    const auto button = [this](const char* name) { return host_->findChild<QPushButton*>(QLatin1String(name)); };

    // A button that has nowhere to lead stays hidden rather than do nothing.
    if (QPushButton* web = button("btn_web")) {
        // Either address is enough, because OpenWebsite falls back from the services' website to
        // the configured product page in the same way.
        web->setVisible(online::IsWebAddress(services.WebsiteAddress()) || online::IsWebAddress(settings.productPage));
        QObject::connect(web, &QPushButton::clicked, web, [this] { OpenWebsite(); });
    }
    if (QPushButton* customer = button("btn_customer")) {
        // The product services must be loaded, and at least one customer-service address must be a
        // web address.
        customer->setVisible(online::ProductServicesLoaded() &&
                             (online::IsWebAddress(services.ConfigValue(QStringLiteral("CustomerServiceUrl"))) ||
                              online::IsWebAddress(settings.appServiceBase)));
        QObject::connect(customer, &QPushButton::clicked, customer, [this] { OnCustomerService(); });
    }
    if (QPushButton* update = button("btn_update")) {
        // The badge shows when the announced version sorts after ours as text and can be fetched.
        update->setVisible(UpdateUnavailableReason(settings.appServiceBase).isEmpty() &&
                           online::IsNewerVersion(services.LatestVersion(), QLatin1String(online::kVersionNumber)));
        QObject::connect(update, &QPushButton::clicked, update, [this] { OnUpdateButton(); });
    }
    // adsAtStart_ starts true, so the advertisement is set up during every OnInit.
    if (adsAtStart_)
        SetUpAdvertisement();
    if (auto* version = host_->findChild<QLabel*>(QStringLiteral("version")))
        version->setText(shell::Text::tr("版本号：v") + QLatin1String(shell::kVersionText));
    // The flag is set before the first ApplySkins, so a later SetSkins restyles the buttons at
    // once instead of only storing the names.
    initialised_ = true;
    ApplySkins();
}

void SPartBottom::SetUpAdvertisement()
{
    // Without an ad area in the layout, no view is made and the advertisement module is never
    // bound.
    auto* area = host_->findChild<QWidget*>(QStringLiteral("ui_ad"));
    if (!area)
        return;
    // Hidden or not, the area keeps its place between the buttons and the version.
    QSizePolicy policy = area->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    area->setSizePolicy(policy);

    const QString base = online::Services().adServiceBase;
    QString address;
    // The address stays empty unless no view exists yet, ads are enabled and the ad service base
    // is a web address. A second call therefore never builds a second view.
    if (!adView_ && online::ProductServices().AdsEnabled() && online::IsWebAddress(base)) {
        // The theme and device parameters are sent as compact JSON, which SignedAddress combines
        // with the service path and the base.
        const QJsonObject params{{"theme", ThemeName()}, {"dev", "soui"}};
        address = online::ProductServices().SignedAddress(
            QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact)),
            QStringLiteral("Index/Ad/newClientAd?"), base);
    }
    if (online::IsWebAddress(address)) {
        // The view is a child of the ad area, so the area owns it. It is given the service bases
        // it may treat as trusted.
        adView_ = new SWkeWebkit(area, TrustedServiceBases());
        adView_->setObjectName(QStringLiteral("wke_ad"));
        area->layout()->addWidget(adView_);
    }
    // The lambda captures a plain pointer to the bridge and forwards the module's copy-data
    // packets through it.
    CEngineBridge* bridge = &bridge_;
    advertise_->SetTargets(
        adView_, [bridge](const shell::CopyDataStruct& data) { return bridge->SendCopyData(data); }, this);
    advertise_->bindScript();
    // The area shows only when a view exists; because of the size policy set above, a hidden area
    // still keeps its place.
    area->setVisible(adView_ != nullptr);
    if (adView_)
        adView_->SetUrl(QUrl(address));
}

SWkeWebkit* SPartBottom::AdView() const
{
    return adView_;
}

QString SPartBottom::AdUserId()
{
    return online::ProductServices().UserId();
}

void SPartBottom::OpenWebsite()
{
    const QString website = online::ProductServices().WebsiteAddress();
    // OpenWebAddress turns down anything that is not http or https, so if both addresses are
    // unusable nothing opens.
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
    // An empty argument keeps the current name, so SetSkins(QString(), "x", QString()) changes
    // only the customer button's skin.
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
    // The table holds pointers to the members, so the loop always reads the current names.
    const std::pair<const char*, const QString*> skins[] = {
        {"btn_web", &webSkin_}, {"btn_customer", &customerSkin_}, {"btn_update", &updateSkin_}};
    for (const auto& [name, skin] : skins) {
        // A button missing from the host is skipped; the other buttons are still restyled.
        if (auto* button = host_->findChild<QPushButton*>(QLatin1String(name))) {
            button->setProperty("skin", *skin);
            button->style()->unpolish(button);  // the style sheet selects on the property
            button->style()->polish(button);
        }
    }
}

}  // namespace ui
