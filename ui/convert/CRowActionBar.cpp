#include "CRowActionBar.h"

#include "CFileRowDelegate.h"
#include "CIAdapterList.h"
#include "SMCListViewEx.h"
#include "Text.h"

#include <QCursor>
#include <QEvent>
#include <QScrollBar>
#include <QToolButton>

namespace ui {

using shell::Text;

CRowActionBar::CRowActionBar(widgets::SMCListViewEx* view, CFileRowDelegate* delegate, Handler handler)
    : QObject(view)
    , view_(view)
    , delegate_(delegate)
    , handler_(std::move(handler))
{
    static const char* const kNames[] = {"btn_item_task_process", "btn_item_catalog", "btn_item_delete"};
    for (int i = 0; i < 3; ++i) {
        auto* button = new QToolButton(view->viewport());
        button->setObjectName(QLatin1String(kNames[i]));
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::StrongFocus);
        button->setFixedSize(CFileRowDelegate::kButtonSize, CFileRowDelegate::kButtonSize);
        button->hide();
        connect(button, &QToolButton::clicked, this, [this, i] {
            const int row = Row();
            if (row >= 0)
                handler_(row, Button(i));
        });
        buttons_[size_t(i)] = button;
    }
    buttons_[Open]->setIcon(CFileRowDelegate::OpenIcon());
    buttons_[Open]->setToolTip(Text::tr("打开文件目录"));
    buttons_[Remove]->setIcon(CFileRowDelegate::RemoveIcon());
    buttons_[Remove]->setToolTip(Text::tr("移除文件"));
    for (QToolButton* button : buttons_)
        button->setAccessibleName(button->toolTip());
    Restyle();

    connect(view, &QAbstractItemView::entered, this, [this](const QModelIndex& index) { SetRow(index.row()); });
    QAbstractItemModel* model = view->model();
    connect(model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
        if (row_.isValid() && from.row() <= row_.row() && row_.row() <= to.row())
            Restyle();
    });
    connect(model, &QAbstractItemModel::rowsRemoved, this, &CRowActionBar::Place);
    connect(model, &QAbstractItemModel::rowsInserted, this, &CRowActionBar::Place);
    connect(model, &QAbstractItemModel::modelReset, this, [this] { SetRow(view_->currentIndex().row()); });
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, &CRowActionBar::Place);
    connect(view->Header(), &QHeaderView::sectionResized, this, &CRowActionBar::Place);
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { SetRow(current.row()); });
    view->viewport()->installEventFilter(this);
}

void CRowActionBar::SetRow(int row)
{
    const QModelIndex index = view_->model()->index(row, 0);
    if (index == row_)
        return;
    // A button with the focus keeps its row until the focus leaves it.
    for (QToolButton* button : buttons_)
        if (button->hasFocus() && row_.isValid())
            return;
    row_ = index;
    Restyle();
    Place();
}

void CRowActionBar::Restyle()
{
    const QModelIndex index = row_;
    const RowLook look = DescribeRow(index.data(CIAdapterList::StateRole).toInt(),
                                     index.data(CIAdapterList::ProgressRole).toInt(), QString(), false);
    QToolButton* process = buttons_[Process];
    process->setIcon(CFileRowDelegate::ActionIcon(look.action));
    process->setToolTip(look.actionTip);
    process->setAccessibleName(look.actionTip);
    process->setEnabled(look.actionEnabled);
}

void CRowActionBar::Place()
{
    const QRect rowRect = row_.isValid() ? view_->visualRect(row_) : QRect();
    const bool shown = rowRect.isValid() && view_->viewport()->rect().intersects(rowRect);
    for (int i = 0; i < 3; ++i) {
        QToolButton* button = buttons_[size_t(i)];
        if (shown)
            button->setGeometry(delegate_->ButtonRect(rowRect, i));
        button->setVisible(shown);
    }
}

bool CRowActionBar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize)
        Place();
    else if (event->type() == QEvent::Leave &&
             !view_->viewport()->rect().contains(view_->viewport()->mapFromGlobal(QCursor::pos())))
        SetRow(view_->currentIndex().row());  // left the list, not just onto one of the buttons
    return QObject::eventFilter(watched, event);
}

}  // namespace ui
