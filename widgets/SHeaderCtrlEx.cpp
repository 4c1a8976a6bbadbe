/*
 * Shows the column titles from a private item model and sizes the sections from the column list.
 * SetColumns fixes every section at its width, and FitStretchColumn, run after it and on every
 * resize, widens the stretch column to fill the header.
 */
#include "SHeaderCtrlEx.h"

#include <QStandardItemModel>

namespace widgets {

SHeaderCtrlEx::SHeaderCtrlEx(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent)
    , titles_(new QStandardItemModel(this))
{
    setModel(titles_);
    setSectionsMovable(false);
    setSectionsClickable(false);
    setHighlightSections(false);
    setStretchLastSection(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void SHeaderCtrlEx::SetColumns(const QList<SHeaderColumn>& columns)
{
    columns_ = columns;
    titles_->setColumnCount(columns.size());
    for (int i = 0; i < columns.size(); ++i) {
        titles_->setHeaderData(i, Qt::Horizontal, columns[i].title);
        setSectionResizeMode(i, QHeaderView::Fixed);
        resizeSection(i, columns[i].width);
    }
    FitStretchColumn();
}

void SHeaderCtrlEx::SetHeight(int height)
{
    setFixedHeight(height);
}

void SHeaderCtrlEx::resizeEvent(QResizeEvent* event)
{
    QHeaderView::resizeEvent(event);
    FitStretchColumn();
}

void SHeaderCtrlEx::FitStretchColumn()
{
    int fixed = 0;
    int stretch = -1;
    // Only the first stretch column stretches, and later ones count as fixed. With widths 100, 200
    // (stretch) and 80 in a 500-px header, it gets max(200, 500 - 180) = 320.
    for (int i = 0; i < columns_.size(); ++i) {
        if (columns_[i].stretch && stretch < 0)
            stretch = i;
        else
            fixed += columns_[i].width;
    }
    if (stretch >= 0)
        resizeSection(stretch, std::max(columns_[stretch].width, width() - fixed));
}

}  // namespace widgets
