/*
 * Exposes engine::CIAdapterData rows as a flat Qt list model. It subscribes to the data's row
 * changes and turns each Before/After pair into the matching begin/end model calls, so views stay
 * in step with the engine's list. Each role is read straight from the row item when asked; the
 * only value kept is the stop flag as last shown. While a stop is requested, converting rows
 * report the cancelling state, and SyncStopRequested repaints those rows when the flag flips.
 */
#include "CIAdapterList.h"

#include "RowLook.h"

namespace ui {

CIAdapterList::CIAdapterList(QObject* parent)
    : SMcAdapterBaseEx(parent)
{
}

CIAdapterList::~CIAdapterList() = default;

void CIAdapterList::SetRows(engine::CIAdapterData* rows)
{
    if (rows == rows_)
        return;
    // The old subscription is dropped before the reset, and the new one is taken after
    // endResetModel, so no change notice of either list arrives in the middle of the reset.
    subscription_.Reset();
    beginResetModel();
    rows_ = rows;
    // The stop flag is recorded at the switch, so SyncStopRequested signals only on a real change
    // after it.
    stopShown_ = rows && rows->StopRequested();
    endResetModel();
    if (rows)
        subscription_ = rows->Subscribe([this](const engine::RowChange& change) { OnRowChange(change); });
}

void CIAdapterList::OnRowChange(const engine::RowChange& change)
{
    // Inserted, Removed and Reset pair their Before and After notices; Changed ignores the phase
    // and emits dataChanged for every notice of that kind.
    const bool before = change.phase == engine::RowChange::Before;
    switch (change.kind) {
    case engine::RowChange::Inserted:
        if (before)
            beginInsertRows({}, change.row, change.last);
        else
            endInsertRows();
        break;
    case engine::RowChange::Removed:
        if (before)
            beginRemoveRows({}, change.row, change.last);
        else
            endRemoveRows();
        break;
    case engine::RowChange::Changed:
        emit dataChanged(index(change.row), index(change.last));
        break;
    case engine::RowChange::Reset:
        if (before)
            beginResetModel();
        else
            endResetModel();
        break;
    }
}

void CIAdapterList::SyncStopRequested()
{
    if (!rows_ || rows_->StopRequested() == stopShown_)
        return;
    stopShown_ = rows_->StopRequested();
    // Rows between the first and last converting row are included as well; converting rows 2, 5
    // and 9 give one dataChanged for rows 2 to 9.
    int first = -1, last = -1;  // one signal for the span of converting rows, however many
    for (int row = 0; row < rows_->GetCount(); ++row)
        if (rows_->RowAt(size_t(row))->itemState == engine::kItemConverting) {
            first = first < 0 ? row : first;
            last = row;
        }
    if (first >= 0)
        emit dataChanged(index(first), index(last));
}

engine::ImagePtr CIAdapterList::ItemAt(int row) const
{
    // No data or an out-of-range row yields null, which data() turns into an empty QVariant.
    if (!rows_ || row < 0 || row >= rows_->GetCount())
        return nullptr;
    return rows_->RowAt(size_t(row));
}

int CIAdapterList::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent has no children.
    return parent.isValid() || !rows_ ? 0 : rows_->GetCount();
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
        // A converting row reads as kItemCancelling while a stop is requested; the item's own
        // state is left unchanged.
        return state == engine::kItemConverting && rows_->StopRequested() ? int(engine::kItemCancelling) : state;
    }
    case ProgressRole:
        // Progress values below 0 are reported as 0, so the bar never gets a negative width.
        return std::max(0, int(*item->progress));
    case ErrorTextRole:
        return item->errorText;
    case SpokenRole:
        // SpokenRow receives the raw item state along with the stop flag, not the mapped state of
        // StateRole.
        return SpokenRow(item->fileName, item->sizeText, item->dimText, item->itemState, int(*item->progress),
                         rows_->StopRequested());
    default:
        return {};
    }
}

}  // namespace ui
