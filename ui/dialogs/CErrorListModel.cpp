/*
 * Exposes the entries of a CAdtrError, held by reference, as rows of a list. The row count is
 * cached, so the view sees a fixed size until Reload resets the model around a fresh count.
 */
#include "CErrorListModel.h"

#include "CAdtrError.h"

#include <QSize>

namespace ui {

CErrorListModel::CErrorListModel(const engine::CAdtrError& errors, QObject* parent)
    : QAbstractListModel(parent)
    , errors_(errors)
    , rows_(errors.Count())
{
}

void CErrorListModel::Reload()
{
    beginResetModel();
    rows_ = errors_.Count();
    endResetModel();
}

int CErrorListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows_;
}

QVariant CErrorListModel::data(const QModelIndex& index, int role) const
{
    // Both the cached count and the live list are checked. Entries gone since the last Reload give
    // empty data instead of an out-of-range read.
    if (!index.isValid() || index.row() >= rows_ || index.row() >= errors_.Count())
        return {};
    const engine::ErrorEntry& entry = errors_.Entry(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return entry.text;
    case Qt::ToolTipRole:
        // simplified collapses newlines and runs of whitespace into single spaces, so the reason
        // reads as one line.
        return entry.detail.isEmpty() ? entry.text : entry.text + QLatin1Char('\n') + entry.detail.simplified();
    case Qt::SizeHintRole:
        if (entry.heading)
            return QSize(-1, kHeadingHeight);
        // Heading rows are 38 pixels high, plain file rows 28, and file rows with a reason 46.
        return QSize(-1, entry.detail.isEmpty() ? kFileHeight : kFileWithReasonHeight);
    case kHeadingRole:
        return entry.heading;
    case kDetailRole:
        return entry.heading ? QString() : entry.detail.simplified();
    default:
        return {};
    }
}

Qt::ItemFlags CErrorListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // A file's row opens a read-only edit box, so its path can be selected and copied.
    if (data(index, kHeadingRole).toBool())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

}  // namespace ui
