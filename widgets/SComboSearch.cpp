#include "SComboSearch.h"

#include "SListSearch.h"
#include "Text.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QCompleter>
#include <QKeyEvent>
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
    completer_->popup()->installEventFilter(this);  // after the completer's own: ours runs first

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
        else if (completer_->popup())
            completer_->popup()->hide();  // nothing to offer: Enter settles the box
    });
    // Enter, or leaving the box: only an item may stay in it.
    connect(lineEdit(), &QLineEdit::editingFinished, this, [this] { Settle(); });
    connect(completer_, qOverload<const QModelIndex&>(&QCompleter::activated), this,
            [this](const QModelIndex& shown) { ChooseOffered(shown); });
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
    lineEdit()->setText(itemText(index));
    EndSearch();
    emit searchSelChanged(index);
}

void SComboSearch::EndSearch()
{
    filtered_->SetSearch(QString());
    if (completer_->popup())
        completer_->popup()->hide();
    emit searchTextChanged(QString());
}

void SComboSearch::ChooseOffered(const QModelIndex& shown)
{
    const auto* popupModel = qobject_cast<const QAbstractProxyModel*>(completer_->completionModel());
    const QModelIndex row = popupModel ? popupModel->mapToSource(shown) : shown;
    Choose(filtered_->SourceRow(row.row()));
}

bool SComboSearch::eventFilter(QObject* watched, QEvent* event)
{
    // Enter in the offered list chooses the row the user moved to; without one, the box settles
    // (Qt's completer would take the first row the list happens to show).
    QAbstractItemView* offered = completer_->popup();
    if (watched == offered && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const QModelIndex current = offered->currentIndex();
        const bool moved = current.isValid() && offered->selectionModel()->isSelected(current);
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !moved) {
            offered->hide();
            Settle();
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void SComboSearch::Settle()
{
    if (QApplication::activePopupWidget())
        return;  // a list is open over the box: its choice, or its closing, decides
    const QString typed = lineEdit()->text().trimmed();
    const Qt::MatchFlags exact =
        matchUpperLower_ ? Qt::MatchFixedString | Qt::MatchCaseSensitive : Qt::MatchFixedString;
    const int named = typed.isEmpty() ? -1 : findText(typed, exact);
    if (named >= 0 && named != currentIndex()) {
        Choose(named);
        return;
    }
    // A name of no item, or the chosen one typed again: the chosen item's name, as it is spelt.
    if (lineEdit()->text() != itemText(currentIndex()))
        lineEdit()->setText(itemText(currentIndex()));
    if (!filtered_->Search().isEmpty())
        EndSearch();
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
