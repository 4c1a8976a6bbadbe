#pragma once
// A multi-column list view: a list of equal-height rows under a header of fixed columns. The
// rows come from a list model; a delegate draws each row's cells at the header's column
// positions (CellRect). Only visible rows are painted; rows cannot be selected, but the keyboard
// moves a current row, which the delegate shows. Screen readers hear of a visible row whose
// announced role (its state, say) changes.
#include "SHeaderCtrlEx.h"

#include <QHash>
#include <QListView>

namespace widgets {

class SMCListViewEx : public QListView {
    Q_OBJECT

public:
    explicit SMCListViewEx(QWidget* parent = nullptr);

    SHeaderCtrlEx* Header() const { return header_; }
    void SetColumns(const QList<SHeaderColumn>& columns, int headerHeight);
    // The rectangle of column `column` within the row drawn at `rowRect` (viewport coordinates).
    QRect CellRect(const QRect& rowRect, int column) const;
    // A change of `role` in a visible row is told to screen readers as a change of the row's
    // name; other changes (progress, say) are not. -1, the default: nothing is told.
    void SetAnnouncedRole(int role) { announcedRole_ = role; }

signals:
    // A visible row's announced role changed; screen readers were told (when one listens).
    void rowAnnounced(int row);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;
    void focusInEvent(QFocusEvent* event) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void reset() override;

private:
    void AnnounceChanges(int first, int last);

    SHeaderCtrlEx* header_;
    int announcedRole_ = -1;
    QHash<int, QVariant> announced_;  // row -> the announced role's value last seen
};

}  // namespace widgets
