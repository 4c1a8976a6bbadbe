#include "SComboSearch.h"

#include "SListSearch.h"
#include "Text.h"

#include <QAbstractProxyModel>
#include <QCompleter>
#include <QLineEdit>
#include <QToolButton>

namespace widgets {

SComboSearch::SComboSearch(QWidget* parent)
    : QComboBox(parent)
    , filtered_(new SListSearch(this))
    , completer_(new QCompleter(this))
    , clear_(nullptr)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    filtered_->setSourceModel(model());

    // The completer shows our filtered list as it is; the filtering is ours.
    completer_->setModel(filtered_);
    completer_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    completer_->setWidget(lineEdit());
    QComboBox::setCompleter(nullptr);

    clear_ = new QToolButton(lineEdit());
    clear_->setObjectName(QStringLiteral("search_clear"));
    clear_->setCursor(Qt::ArrowCursor);
    clear_->setAutoRaise(true);
    clear_->setIcon(QIcon::fromTheme(QStringLiteral("edit-clear"), QIcon(QStringLiteral(":/icons/close.svg"))));
    clear_->setToolTip(shell::Text::tr("清空搜索"));
    clear_->setAccessibleName(clear_->toolTip());
    clear_->hide();

    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        filtered_->SetSearch(text);
        emit searchTextChanged(text);
        if (filtered_->rowCount() > 0)
            completer_->complete();
    });
    connect(completer_, qOverload<const QModelIndex&>(&QCompleter::activated), this, [this](const QModelIndex& shown) {
        const auto* popupModel = qobject_cast<const QAbstractProxyModel*>(completer_->completionModel());
        const QModelIndex row = popupModel ? popupModel->mapToSource(shown) : shown;
        Choose(filtered_->SourceRow(row.row()));
    });
    // A choice from the full drop-down list is already an unfiltered position.
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int index) { Choose(index); });
}

void SComboSearch::SetMatchUpperLower(bool on)
{
    matchUpperLower_ = on;
    filtered_->SetMatchUpperLower(on);
}

QString SComboSearch::SearchText() const
{
    return lineEdit()->text();
}

void SComboSearch::SetSearchText(const QString& text)
{
    lineEdit()->setText(text);
    filtered_->SetSearch(text);
    emit searchTextChanged(text);
}

void SComboSearch::ChooseFiltered(int row)
{
    Choose(filtered_->SourceRow(row));
}

void SComboSearch::Choose(int index)
{
    if (index < 0 || index >= count())
        return;
    setCurrentIndex(index);
    filtered_->SetSearch(QString());
    emit searchTextChanged(lineEdit()->text());
    emit searchSelChanged(index);
}

void SComboSearch::resizeEvent(QResizeEvent* event)
{
    QComboBox::resizeEvent(event);
    PlaceClearButton();
}

void SComboSearch::PlaceClearButton()
{
    const int side = lineEdit()->height();
    clear_->setGeometry(lineEdit()->width() - side, 0, side, side);
}

}  // namespace widgets
