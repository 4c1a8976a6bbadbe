#include "SMCListViewEx.h"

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
    const int height = header_->isHidden() ? 0 : header_->height();
    setViewportMargins(0, height, 0, 0);
    const QRect area = viewport()->geometry();
    header_->setGeometry(area.left(), area.top() - height, area.width(), height);
    QListView::updateGeometries();
}

}  // namespace widgets
