#include "CIAdapterList.h"

#include <QPointer>

namespace ui {

CIAdapterList::CIAdapterList(QObject* parent)
    : SMcAdapterBaseEx(parent)
{
}

void CIAdapterList::SetRows(engine::CIAdapterData* rows)
{
    if (rows == rows_)
        return;
    beginResetModel();
    rows_ = rows;
    count_ = rows ? rows->GetCount() : 0;
    stopShown_ = rows && rows->StopRequested();
    endResetModel();
    if (!rows)
        return;
    // The list outlives no page, but its observers cannot be removed: a guard ends the link.
    QPointer<CIAdapterList> self(this);
    rows->AddObserver([self, rows](const engine::RowChange& change) {
        if (self && self->rows_ == rows)
            self->OnRowChange(change);
    });
}

void CIAdapterList::OnRowChange(const engine::RowChange& change)
{
    switch (change.kind) {
    case engine::RowChange::Inserted:
        beginInsertRows({}, change.row, change.row);
        ++count_;
        endInsertRows();
        break;
    case engine::RowChange::Removed:
        beginRemoveRows({}, change.row, change.row);
        --count_;
        endRemoveRows();
        break;
    case engine::RowChange::Changed:
        emit dataChanged(index(change.row), index(change.row));
        break;
    case engine::RowChange::Reset:
        beginResetModel();
        count_ = rows_->GetCount();
        endResetModel();
        break;
    }
}

void CIAdapterList::SyncStopRequested()
{
    if (!rows_ || rows_->StopRequested() == stopShown_)
        return;
    stopShown_ = rows_->StopRequested();
    for (int row = 0; row < count_; ++row)
        if (rows_->RowAt(size_t(row))->itemState == engine::kItemConverting)
            emit dataChanged(index(row), index(row));
}

engine::ImagePtr CIAdapterList::ItemAt(int row) const
{
    if (!rows_ || row < 0 || row >= count_ || row >= rows_->GetCount())
        return nullptr;
    return rows_->RowAt(size_t(row));
}

int CIAdapterList::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count_;
}

QVariant CIAdapterList::data(const QModelIndex& index, int role) const
{
    const engine::ImagePtr item = ItemAt(index.row());
    if (!item)
        return {};
    switch (role) {
    case NameRole:
        return item->fileName;
    case PathRole:
        return item->path;
    case SizeTextRole:
        return item->sizeText;
    case DimTextRole:
        return item->dimText;
    case StateRole: {
        const int state = item->itemState;
        return state == engine::kItemConverting && rows_->StopRequested() ? int(engine::kItemCancelling) : state;
    }
    case ProgressRole:
        return std::max(0, int(*item->progress));
    case ErrorTextRole:
        return item->errorText;
    default:
        return {};
    }
}

}  // namespace ui
