/*
 * Shows a web page in a dialog. The page address is chosen by AddressFor at construction, loaded
 * into an SWkeWebkit made in OnInitDialog, and answered by the script functions bound there. Load
 * results come back through OnLoadResult, which either measures the page and sizes the dialog to
 * it or shows the error panel at a scaled square size. OnScaleChanged reapplies the last result
 * when the screen's DPI changes, as watched from showEvent. Every way of ending goes through End,
 * so only the first code counts.
 */
#include "SDlgWke.h"

#include "CTextTranslator.h"
#include "OpenAddress.h"
#include "ProductServices.h"
#include "SWkeWebkit.h"
#include "ServiceSettings.h"
#include "Text.h"
#include "UsageReport.h"
#include "Version.h"
#include "WebTrust.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWindow>
#include <cmath>

namespace ui {

namespace {

using shell::Text;

// The failure code used when there is no address to load at all.
constexpr int kLoadFailedOther = -10000;
const QString kTheme = QStringLiteral("default");

QString CompactJson(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Pages bundled as resources, given the interface language, product name and version through the
// query.
QUrl OwnPage(const QString& file, const QString& productName)
{
    QUrl page(QStringLiteral("qrc:/web/") + file);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("lang"),
                       shell::CTextTranslator::WantsChinese() ? QStringLiteral("zh") : QStringLiteral("en"));
    query.addQueryItem(QStringLiteral("name"), productName);
    query.addQueryItem(QStringLiteral("version"), QLatin1String(shell::kVersionText));
    page.setQuery(query);
    return page;
}

// Returns an empty URL for anything that is not a web address, which makes AddressFor fall back to
// the bundled page.
QUrl ServicePage(const QString& address)
{
    return online::IsWebAddress(address) ? QUrl(address) : QUrl();
}

}  // namespace

SDlgWke::SDlgWke(int mode, const QString& productName, const QString& appServiceBase, QWidget* owner)
    : SDlgBase(QStringLiteral("LAYOUTGLOBAL:XML_WKEDLG"), owner)
    , mode_(mode)
    , productName_(productName)
    , appServiceBase_(appServiceBase)
    , address_(AddressFor(mode, productName, appServiceBase))
{
    setObjectName(QStringLiteral("dlg_wke"));
    if (auto* caption = Find<QWidget>("caption_wke")) {
        caption->setAttribute(Qt::WA_StyledBackground);
        UseOwnCaption(caption);
    }
    if (auto* close = Find<QPushButton>("btn_close"))
        close->setIcon(QIcon::fromTheme(QStringLiteral("window-close"), QIcon(QStringLiteral(":/icons/close.svg"))));
    if (auto* image = Find<QLabel>("img_error"))
        image->setPixmap(QIcon(QStringLiteral(":/icons/tip.svg")).pixmap(40, 40));
    SetTitle(mode == kModeFeedback ? Text::tr("问题反馈") : Text::tr("关于我们"));
}

SDlgWke::~SDlgWke() = default;

QUrl SDlgWke::AddressFor(int mode, const QString& productName, const QString& appServiceBase)
{
    online::IProductServices& services = online::ProductServices();
    const online::ServiceSettings& settings = online::Services();
    if (mode == kModeAbout) {
        if (online::IsWebAddress(appServiceBase)) {
            // The about page needs only a web service base; the signed address is used when it
            // yields a web address.
            const QJsonObject params{{"u_id", services.UserId()}, {"theme", kTheme}, {"dev", "soui"}};
            const QUrl page = ServicePage(
                services.SignedAddress(CompactJson(params), QStringLiteral("Index/UserLogin/About?"), appServiceBase));
            if (!page.isEmpty())
                return page;
        }
        return OwnPage(QStringLiteral("about.html"), productName);
    }
    if (mode == kModeFeedback) {
        // Feedback needs both a web base and a key; with either missing, the bundled page is used.
        if (online::IsWebAddress(settings.feedbackBase) && !settings.feedbackKey.isEmpty()) {
            // An empty session id is sent as "isNothing" rather than as an empty field.
            const QString session = services.SessionId();
            const QJsonObject params{{"u_id", services.UserId()},
                                     {"theme", kTheme},
                                     {"dev", "soui"},
                                     {"session_id", session.isEmpty() ? QStringLiteral("isNothing") : session}};
            const QString keyed =
                services.KeyedAddress(CompactJson(params), QStringLiteral("QuestionAdvice/questionAdvice?"),
                                      settings.feedbackBase, settings.feedbackKey);
            // The member type is percent-encoded before it is appended, and an empty keyed address
            // goes straight to the fallback.
            const QUrl page = keyed.isEmpty()
                ? QUrl()
                : ServicePage(keyed + QStringLiteral("&vip_type=") +
                              QString::fromUtf8(QUrl::toPercentEncoding(services.MemberType())));
            if (!page.isEmpty())
                return page;
        }
        return OwnPage(QStringLiteral("feedback.html"), productName);
    }
    // Any other mode has no page, so OnInitDialog then shows the error panel.
    return {};
}

int SDlgWke::ErrorSide(qreal scalePercent)
{
    // Example: 125 % gives 200, and 130.2 % gives 208.32, which rounds to 208.
    return int(std::floor(kErrorSide * scalePercent / 100 + 0.5));
}

void SDlgWke::OnInitDialog()
{
    auto* body = Find<QWidget>("wnd_body");
    // The view stays hidden until ShowPage shows it.
    view_ = new SWkeWebkit(body, TrustedServiceBases());
    view_->setObjectName(QStringLiteral("wke_test"));
    view_->hide();
    if (auto* layout = qobject_cast<QBoxLayout*>(body->layout()))
        layout->insertWidget(0, view_, 1);
    // Functions are bound before any address is set, so they exist when the page's scripts first
    // run.
    BindFunctions();
    connect(view_, &SWkeWebkit::loadResult, this, &SDlgWke::OnLoadResult);

    scale_ = ScreenScale();
    // The dialog starts as the error panel's square, 240 at 144 DPI for example, until a result
    // resizes it.
    const int side = ErrorSide(scale_);
    setFixedSize(side, side);
    // With no address the load is treated as failed straight away, which shows the error panel and
    // reports the failure.
    if (address_.isEmpty())
        OnLoadResult(kLoadFailedOther);
    else
        view_->SetUrl(address_);
}

void SDlgWke::BindFunctions()
{
    view_->BindFunction(QStringLiteral("jsCopyTextData"), [](const QVariantList& args) {
        // A missing argument reads as an empty string.
        QGuiApplication::clipboard()->setText(args.value(0).toString());
        return QVariant();
    });
    view_->BindFunction(QStringLiteral("jsCommonTipDlg"), [this](const QVariantList&) {
        // After the script call has returned; a dialog gone by then is left alone.
        QMetaObject::invokeMethod(
            this, [this] { End(widgets::kCodeCancel); }, Qt::QueuedConnection);
        return QVariant();
    });
    view_->BindFunction(QStringLiteral("jsGetSystemInfo"),
                        [](const QVariantList&) { return QVariant(online::ProductServices().SystemInfo()); });
    if (mode_ == kModeAbout) {
        view_->BindFunction(QStringLiteral("jsAboutDlgNotify"), [this](const QVariantList& args) {
            // Codes other than -1 and 2 are ignored.
            const int code = args.value(0).toInt();
            if (code == -1)
                End(widgets::kCodeClosed);
            else if (code == 2)
                OpenWebAddress(args.value(1).toString());
            return QVariant();
        });
    } else if (mode_ == kModeFeedback) {
        view_->BindFunction(QStringLiteral("fb_OpenUrl"), [](const QVariantList& args) {
            return QVariant(OpenWebAddress(args.value(0).toString()));
        });
        view_->BindFunction(QStringLiteral("fb_close"), [this](const QVariantList&) {
            // Set before End so that ClosedByPage is already true once the dialog's result is
            // known.
            closedByPage_ = true;
            End(widgets::kCodeClosed);
            return QVariant();
        });
        view_->BindFunction(QStringLiteral("fb_SendMail"), [](const QVariantList& args) {
            // The recipient comes from the settings, not from the page; the page supplies only the
            // subject and text.
            return QVariant(
                OpenMailAddress(online::Services().feedbackMail, args.value(0).toString(), args.value(1).toString()));
        });
    }
}

void SDlgWke::CloseWithCode(int code)
{
    switch (code) {
    case 0:
    case 1:
    case -2:
    case -4:
    case -5:
        End(code);
        break;
    case -1:
        End(widgets::kCodeClosed);
        break;
    case -3:
        End(widgets::kCodeOk);
        End(-3);
        break;
    default:
        break;
    }
}

void SDlgWke::End(int code)
{
    // The first code wins: a close event after the page has closed the dialog, or the second end
    // of -3, changes nothing.
    if (ended_)
        return;
    ended_ = true;
    EndDialog(code);
}

void SDlgWke::closeEvent(QCloseEvent* event)
{
    End(widgets::kCodeCancel);
    // Accepted after End, so the window closes with kCodeCancel unless a code was already set.
    event->accept();
}

void SDlgWke::OnLoadResult(int result)
{
    if (result == SWkeWebkit::kLoaded) {
        loadResult_ = result;
        haveResult_ = true;
        // The page's own size: what its document needs, measured in the page.
        QPointer<SDlgWke> self(this);
        // Runs in the application world, apart from the page's own scripts; the result arrives
        // later through the callback.
        view_->page()->runJavaScript(
            QStringLiteral(
                "(function(){var d=document.documentElement,b=document.body||d;"
                "return [Math.max(d.scrollWidth,b.scrollWidth),Math.max(d.scrollHeight,b.scrollHeight)];})()"),
            QWebEngineScript::ApplicationWorld, [self](const QVariant& value) {
                // A page torn down with the dialog answers with nothing, while the dialog is half
                // destroyed: the answer is looked at before the dialog is.
                const QVariantList size = value.toList();
                // loadResult_ is checked again so that a failure arriving before the answer is not
                // replaced by the page.
                if (size.size() == 2 && self && self->loadResult_ == SWkeWebkit::kLoaded) {
                    self->pageSize_ = QSize(size[0].toInt(), size[1].toInt());
                    self->ShowPage();
                }
            });
    } else if (result == SWkeWebkit::kLoadFailed || result == kLoadFailedOther) {
        // Results other than loaded and the two failures change nothing, not even haveResult_.
        loadResult_ = result;
        haveResult_ = true;
        ShowFailed();
        online::ReportWebLoadFail(address_.toString());
    }
}

void SDlgWke::OnScaleChanged(qreal scalePercent)
{
    scale_ = scalePercent;
    // Before any result, only the scale is kept; the first ShowFailed then uses it.
    if (!haveResult_)
        return;
    if (loadResult_ == SWkeWebkit::kLoaded)
        ShowPage();
    else
        ShowFailed();
}

void SDlgWke::ShowPage()
{
    Find<QWidget>("wnd_loading")->hide();
    Find<QWidget>("wnd_error")->hide();
    view_->show();
    // The frame: everything of the dialog around the view (border and caption).
    const QMargins margins = layout()->contentsMargins();
    const QSize frame(margins.left() + margins.right(),
                      margins.top() + margins.bottom() + Find<QWidget>("caption_wke")->maximumHeight());
    // Example: a 600×400 page with margins of 1 and a caption of 40 gives a frame of 2×42 and a
    // dialog of 602×442; a 100×50 page grows to 158×118, which makes the 160 square in all.
    QSize wanted = pageSize_.expandedTo(QSize(kErrorSide, kErrorSide) - frame);
    if (screen())
        wanted = wanted.boundedTo(screen()->availableGeometry().size() - frame);
    setFixedSize(wanted + frame);
    CentreOnParent();
}

void SDlgWke::ShowFailed()
{
    Find<QWidget>("wnd_loading")->hide();
    view_->hide();
    Find<QWidget>("wnd_error")->show();
    const int side = ErrorSide(scale_);
    setFixedSize(side, side);
    CentreOnParent();
}

void SDlgWke::CentreOnParent()
{
    // Centres on the parent's top-level window, else on the screen's free area, else on its own
    // rect at the origin.
    const QRect area = parentWidget() ? parentWidget()->window()->frameGeometry()
                                      : (screen() ? screen()->availableGeometry() : QRect(QPoint(), size()));
    move(area.center() - rect().center());
}

qreal SDlgWke::ScreenScale() const
{
    // 144 DPI gives 150; no screen counts as 100.
    return screen() ? screen()->logicalDotsPerInchX() * 100 / 96 : 100;
}

void SDlgWke::showEvent(QShowEvent* event)
{
    SDlgBase::showEvent(event);
    // windowHandle exists only once the dialog is shown, and the watch is set up only once per
    // dialog.
    if (watching_ || !windowHandle())
        return;
    watching_ = true;
    const auto watch = [this](QScreen* screen) {
        // Drops the previous screen's DPI connection so that only the current screen's changes
        // reach OnScaleChanged.
        disconnect(dpiWatch_);
        if (screen)
            dpiWatch_ =
                connect(screen, &QScreen::logicalDotsPerInchChanged, this, [this] { OnScaleChanged(ScreenScale()); });
    };
    watch(windowHandle()->screen());
    connect(windowHandle(), &QWindow::screenChanged, this, [this, watch](QScreen* screen) {
        watch(screen);
        // A move to another screen applies that screen's scale at once.
        OnScaleChanged(ScreenScale());
    });
}

}  // namespace ui
