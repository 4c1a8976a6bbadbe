#pragma once
// The base of multi-column list adapters: a list model of rows that cannot be selected; the
// columns are drawn by the view's delegate from the model's roles.
#include <QAbstractListModel>

namespace widgets {

class SMcAdapterBaseEx : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
    }
};

}  // namespace widgets
