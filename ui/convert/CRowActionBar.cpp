/*
 * Keeps three tool buttons on the list's viewport and moves them over one row, which is tracked
 * through a persistent index. SetRow chooses that row from the hovered item, the current index or
 * a model reset. Restyle gives the process button the look of the row's state, and Place moves the
 * buttons onto the row or hides them. Clicks, keys and context-menu choices all end in the
 * handler, called with a row number and a Button; keys and menu choices go through Run, which
 * first checks the row's state.
 */
#include "CRowActionBar.h"

#include "CFileRowDelegate.h"
#include "CIAdapterList.h"
#include "SMCListViewEx.h"
#include "Text.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QToolButton>

namespace ui {

using shell::Text;

// The bar is parented to the view, so it is deleted with the list. The buttons are viewport
// children, so their geometry is in the same viewport coordinates that visualRect returns.
CRowActionBar::CRowActionBar(widgets::SMCListViewEx* view, CFileRowDelegate* delegate, Handler handler)
    : QObject(view)
    , view_(view)
    , delegate_(delegate)
    , handler_(std::move(handler))
{
    // The names are in Button order: 0 is Process, 1 Open, 2 Remove. So kNames[i] and Button(i)
    // always name the same button.
    static const char* const kNames[] = {"btn_item_task_process", "btn_item_catalog", "btn_item_delete"};
    for (int i = 0; i < 3; ++i) {
        auto* button = new QToolButton(view->viewport());
        button->setObjectName(QLatin1String(kNames[i]));
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::StrongFocus);
        button->setFixedSize(CFileRowDelegate::kButtonSize, CFileRowDelegate::kButtonSize);
        // Each button stays hidden until Place finds the served row on screen.
        button->hide();
        // The row is read when the click happens, not when the lambda is made, so a click acts on
        // the row the bar serves at that moment. With no row (-1) the handler is not called.
        connect(button, &QToolButton::clicked, this, [this, i] {
            const int row = Row();
            if (row >= 0)
                handler_(row, Button(i));
        });
        buttons_[size_t(i)] = button;
    }
    // Only Open and Remove have fixed icons and tips. The process button's look depends on the
    // row's state and is set by Restyle.
    buttons_[Open]->setIcon(CFileRowDelegate::OpenIcon());
    buttons_[Open]->setToolTip(Text::tr("打开文件目录"));
    buttons_[Remove]->setIcon(CFileRowDelegate::RemoveIcon());
    buttons_[Remove]->setToolTip(Text::tr("移除文件"));
    // At this point the process button's tip is still empty, so its accessible name is empty too.
    // Restyle, called right after, fills both in.
    for (QToolButton* button : buttons_)
        button->setAccessibleName(button->toolTip());
    Restyle();

    connect(view, &QAbstractItemView::entered, this, [this](const QModelIndex& index) { SetRow(index.row()); });
    QAbstractItemModel* model = view->model();
    // Restyle runs only when the changed range covers the served row. For example, rows 3..5
    // changing with row_ at 4 restyles it; rows 5..9 do not.
    connect(model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
        if (row_.isValid() && from.row() <= row_.row() && row_.row() <= to.row())
            Restyle();
    });
    // Insertions, removals, scrolling and column resizes move the row on screen, while the
    // persistent row_ follows its item. So only the geometry needs redoing.
    connect(model, &QAbstractItemModel::rowsRemoved, this, &CRowActionBar::Place);
    connect(model, &QAbstractItemModel::rowsInserted, this, &CRowActionBar::Place);
    // A reset invalidates persistent indexes, so the row is picked again from the current index.
    connect(model, &QAbstractItemModel::modelReset, this, [this] { SetRow(view_->currentIndex().row()); });
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, &CRowActionBar::Place);
    connect(view->Header(), &QHeaderView::sectionResized, this, &CRowActionBar::Place);
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { SetRow(current.row()); });
    // The viewport filter sees context menus, resizes and leaves. The view filter sees key
    // presses.
    view->viewport()->installEventFilter(this);
    view->installEventFilter(this);
}

// Keys and menu choices both go through Run. The row's first-column index must exist. Process is
// refused when DescribeRow marks the action disabled; only the state matters there, so progress
// and error text are passed as zero and empty.
void CRowActionBar::Run(int row, Button button)
{
    const QModelIndex index = view_->model()->index(row, 0);
    if (!index.isValid())
        return;
    // A row's process action does nothing while it is being cancelled, as its button shows.
    if (button == Process &&
        !DescribeRow(index.data(CIAdapterList::StateRole).toInt(), 0, QString(), false).actionEnabled)
        return;
    handler_(row, button);
}

// Returning true consumes the key, so the view never also acts on it. Without a current row,
// nothing is consumed.
bool CRowActionBar::OnKey(QKeyEvent* event)
{
    const int row = view_->currentIndex().row();
    if (row < 0)
        return false;
    switch (event->key()) {
    case Qt::Key_Space:
        Run(row, Process);
        return true;
    case Qt::Key_Delete:
        Run(row, Remove);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Run(row, Open);
        return true;
    // The menu key, and F10 with Shift, leave the switch to open the menu below; plain F10 passes
    // through to the view.
    case Qt::Key_Menu:
        break;
    case Qt::Key_F10:
        if (event->modifiers() & Qt::ShiftModifier)
            break;
        return false;
    default:
        return false;
    }
    // The menu pops up at the centre of the current cell, or at the viewport's origin when
    // visualRect gives an invalid rect.
    const QRect rect = view_->visualRect(view_->currentIndex());
    ShowMenu(row, view_->viewport()->mapToGlobal(rect.isValid() ? rect.center() : QPoint()));
    return true;
}

QMenu* CRowActionBar::ShowMenu(int row, const QPoint& globalPos)
{
    // Each action captures a persistent index. A choice made after rows were inserted or removed
    // therefore still reaches the same item, by its new row number.
    const QPersistentModelIndex index = view_->model()->index(row, 0);
    if (!index.isValid())
        return nullptr;
    const RowLook look = DescribeRow(index.data(CIAdapterList::StateRole).toInt(), 0, QString(), false);
    auto* menu = new QMenu(view_);
    menu->setObjectName(QStringLiteral("menu_row_actions"));
    // The menu frees itself after a choice or a dismissal, so the returned pointer is only good
    // until then.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto add = [&](const QString& text, const QIcon& icon, Button button, bool enabled) {
        QAction* action = menu->addAction(icon, text);
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, [this, index, button] {
            if (index.isValid())  // the row may have gone while the menu was open
                Run(index.row(), button);
        });
    };
    add(look.actionTip, CFileRowDelegate::ActionIcon(look.action), Process, look.actionEnabled);
    add(buttons_[Open]->toolTip(), CFileRowDelegate::OpenIcon(), Open, true);
    add(buttons_[Remove]->toolTip(), CFileRowDelegate::RemoveIcon(), Remove, true);
    menu->popup(globalPos);
    return menu;
}

void CRowActionBar::SetRow(int row)
{
    // A row out of range, such as -1, gives an invalid index; Place then hides the buttons.
    const QModelIndex index = view_->model()->index(row, 0);
    if (index == row_)
        return;
    // A button with the focus keeps its row until the focus leaves it.
    for (QToolButton* button : buttons_)
        if (button->hasFocus() && row_.isValid())
            return;
    // row_ changes only once no button holds the focus while a row is set.
    row_ = index;
    Restyle();
    Place();
}

void CRowActionBar::Restyle()
{
    // With no row, the invalid index yields empty data, which reads as state 0 and progress 0.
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
    // The buttons show only when the row's rect is valid and overlaps the viewport.
    // ButtonRect(rowRect, i) is where the delegate paints button i, so each widget covers its
    // painted twin.
    const QRect rowRect = row_.isValid() ? view_->visualRect(row_) : QRect();
    const bool shown = rowRect.isValid() && view_->viewport()->rect().intersects(rowRect);
    for (int i = 0; i < 3; ++i) {
        QToolButton* button = buttons_[size_t(i)];
        if (shown)
            button->setGeometry(delegate_->ButtonRect(rowRect, i));
        button->setVisible(shown);
    }
}

// Key presses come from the view itself; everything else handled here comes from the viewport.
bool CRowActionBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view_) {
        if (event->type() == QEvent::KeyPress)
            return OnKey(static_cast<QKeyEvent*>(event));
        return QObject::eventFilter(watched, event);
    }
    // A right click on a row makes that row current and opens its menu. The event is consumed even
    // off the rows, so no other context menu appears.
    if (event->type() == QEvent::ContextMenu) {
        const auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        const QModelIndex index = view_->indexAt(menuEvent->pos());
        if (index.isValid()) {
            view_->setCurrentIndex(index);
            ShowMenu(index.row(), menuEvent->globalPos());
        }
        return true;
    }
    // A resize of the viewport can bring the row into view or move it out.
    if (event->type() == QEvent::Resize)
        Place();
    else if (event->type() == QEvent::Leave &&
             !view_->viewport()->rect().contains(view_->viewport()->mapFromGlobal(QCursor::pos())))
        SetRow(view_->currentIndex().row());  // left the list, not just onto one of the buttons
    return QObject::eventFilter(watched, event);
}

}  // namespace ui
