#include "SDlgErrorFile.h"

#include "CAdtrError.h"
#include "CErrorListModel.h"
#include "SErrorItemDelegate.h"
#include "SMgrTooltip.h"
#include "Text.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>

namespace ui {

SDlgErrorFile::SDlgErrorFile(engine::CAdtrError& errors, QWidget* owner)
    : SDlgBase(QStringLiteral("LAYOUT:XML_DLG_ERRORFILE"), owner)
    , errors_(errors)
{
    setObjectName(QStringLiteral("dlg_errorfile"));
    SetTitle(shell::Text::tr("提示"));
    setFixedSize(568, 426);
    view_ = Find<QListView>("error_list_view");
    if (auto* ok = Find<QPushButton>("btn_ok"))
        connect(ok, &QPushButton::clicked, this, [this] { EndDialog(widgets::kCodeOk); });
    if (auto* service = Find<QPushButton>("btn_service")) {
        service->hide();
        connect(service, &QPushButton::clicked, this, [this] {
            if (service_)
                service_();  // the dialog stays open
        });
    }
    SMgrTooltip::AttachToInstalled(this);
}

void SDlgErrorFile::SetServiceAction(std::function<void()> action)
{
    service_ = std::move(action);
    if (auto* service = Find<QPushButton>("btn_service"))
        service->setVisible(bool(service_));
}

void SDlgErrorFile::OnInitDialog()
{
    if (auto* heading = Find<QLabel>("txt_failnum"))
        heading->setText(errors_.HeadingText());
    if (!view_)
        return;
    model_ = new CErrorListModel(errors_, this);
    view_->setItemDelegate(new SErrorItemDelegate(view_));
    view_->setModel(model_);
    view_->setMouseTracking(true);  // the hover colour of file rows
    // A path's edit box opens when the user clicks it, never by itself: the dialog opens at the
    // top of the list with nothing selected.
    view_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    connect(view_, &QListView::clicked, view_, [this](const QModelIndex& index) { view_->edit(index); });
    view_->scrollToTop();
    if (auto* ok = Find<QPushButton>("btn_ok"))
        ok->setFocus();
}

void SDlgErrorFile::done(int code)
{
    // The list is read by the view until it goes: empty the view first.
    if (view_)
        view_->setModel(nullptr);
    errors_.Clear();
    SDlgBase::done(code);
}

}  // namespace ui
