#pragma once
// The file list as a list model: one row per listed file, fed by the file list's row-change
// observers with exact row signals (insertions and removals announced before and after they
// happen, changed rows, a reset only when the list is cleared). The five columns are drawn by
// CFileRowDelegate from the roles below.
#include "SMcAdapterBaseEx.h"

#include "CIAdapterData.h"

namespace ui {

class CIAdapterList : public widgets::SMcAdapterBaseEx {
    Q_OBJECT

public:
    enum Role {
        NameRole = Qt::DisplayRole,
        PathRole = Qt::UserRole + 1,
        SizeTextRole,
        DimTextRole,
        StateRole,     // the item state as drawn: converting rows read cancelling while a stop is requested
        ProgressRole,  // 0..100
        ErrorTextRole,
        SpokenRole = Qt::AccessibleTextRole,  // name, size, dimensions, state and progress, for screen readers
    };

    static constexpr int kColumnCount = 5;
    static constexpr int kRowHeight = 42;
    static constexpr int kHeaderHeight = 36;

    explicit CIAdapterList(QObject* parent = nullptr);

    ~CIAdapterList() override;

    // Shows `rows` (attached once; later calls with the same rows do nothing).
    void SetRows(engine::CIAdapterData* rows);
    engine::CIAdapterData* Rows() const { return rows_; }
    // The item at `row`, or null.
    engine::ImagePtr ItemAt(int row) const;
    // Repaints every converting row when the stop-requested flag changed since the last call.
    void SyncStopRequested();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    void OnRowChange(const engine::RowChange& change);

    engine::CIAdapterData* rows_ = nullptr;
    engine::RowSubscription subscription_;
    bool stopShown_ = false;
};

}  // namespace ui
