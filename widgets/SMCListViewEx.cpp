/*
 * Builds a multi-column view on a plain list view. The SHeaderCtrlEx sits in a top viewport margin
 * that updateGeometries reserves, and each section resize repaints the viewport so the delegate
 * redraws cells at the new CellRect positions. For screen readers, dataChanged passes changed rows
 * to AnnounceChanges. announced_ caches each visible row's last announced value and is cleared on
 * insert, remove and reset, because row numbers shift then.
 */
#include "SMCListViewEx.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QMetaMethod>
#include <QResizeEvent>
#include <QScrollBar>

namespace widgets {

SMCListViewEx::SMCListViewEx(QWidget* parent)
    : QListView(parent)
    , header_(new SHeaderCtrlEx(this))
{
    setUniformItemSizes(true);  // row heights are never measured one by one
    setSelectionMode(QAbstractItemView::NoSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    connect(header_, &QHeaderView::sectionResized, viewport(), qOverload<>(&QWidget::update));
}

void SMCListViewEx::SetColumns(const QList<SHeaderColumn>& columns, int headerHeight)
{
    header_->SetHeight(headerHeight);
    header_->SetColumns(columns);
    updateGeometries();
}

QRect SMCListViewEx::CellRect(const QRect& rowRect, int column) const
{
    // The x and width come from the header, so cells follow its sections; the top and height come
    // from the row.
    return QRect(header_->sectionViewportPosition(column), rowRect.top(), header_->sectionSize(column),
                 rowRect.height());
}

void SMCListViewEx::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    updateGeometries();
}

void SMCListViewEx::updateGeometries()
{
    // A hidden header gives up its margin; a shown one lies just above the viewport, as wide as
    // the viewport.
    const int height = header_->isHidden() ? 0 : header_->height();
    setViewportMargins(0, height, 0, 0);
    const QRect area = viewport()->geometry();
    header_->setGeometry(area.left(), area.top() - height, area.width(), height);
    QListView::updateGeometries();
}

void SMCListViewEx::focusInEvent(QFocusEvent* event)
{
    QListView::focusInEvent(event);
    // The keyboard starts on a visible row: the first, when none was current yet.
    if (model() && !currentIndex().isValid() && model()->rowCount(rootIndex()) > 0)
        selectionModel()->setCurrentIndex(model()->index(0, 0, rootIndex()), QItemSelectionModel::NoUpdate);
}

void SMCListViewEx::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    QListView::dataChanged(topLeft, bottomRight, roles);
    const bool listened =
        QAccessible::isActive() || isSignalConnected(QMetaMethod::fromSignal(&SMCListViewEx::rowAnnounced));
    if (announcedRole_ >= 0 && listened && topLeft.isValid() && bottomRight.isValid())
        AnnounceChanges(topLeft.row(), bottomRight.row());
}

void SMCListViewEx::AnnounceChanges(int first, int last)
{
    // Only visible rows: a screen reader reads what is on the screen, and a change of thousands
    // of rows must not become thousands of events.
    const QModelIndex top = indexAt(QPoint(1, 1));
    const QModelIndex bottom = indexAt(QPoint(1, viewport()->height() - 1));
    // Changed rows are clipped to the rows at the viewport's top and bottom, and a short list is
    // bounded by its last row. If rows 0–999 changed while rows 40–60 show, only rows 40–60 are
    // checked.
    const int from = std::max(first, top.isValid() ? top.row() : 0);
    const int to = std::min(last, bottom.isValid() ? bottom.row() : model()->rowCount(rootIndex()) - 1);
    for (int row = from; row <= to; ++row) {
        const QVariant value = model()->index(row, 0, rootIndex()).data(announcedRole_);
        const auto seen = announced_.constFind(row);
        // A row whose value equals the last one seen is skipped, so changes to other roles
        // announce nothing.
        if (seen != announced_.cend() && *seen == value)
            continue;
        announced_.insert(row, value);
        QAccessibleEvent event(this, QAccessible::NameChanged);
        event.setChild(row);
        QAccessible::updateAccessibility(&event);
        emit rowAnnounced(row);
    }
}

void SMCListViewEx::rowsInserted(const QModelIndex& parent, int start, int end)
{
    announced_.clear();  // rows moved: what was seen belongs to other rows now
    QListView::rowsInserted(parent, start, end);
}

void SMCListViewEx::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    announced_.clear();
    QListView::rowsAboutToBeRemoved(parent, start, end);
}

void SMCListViewEx::reset()
{
    announced_.clear();
    QListView::reset();
}

}  // namespace widgets
