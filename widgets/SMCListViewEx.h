#pragma once
// A multi-column list view: a list of equal-height rows under a header of fixed columns. The
// rows come from a list model; a delegate draws each row's cells at the header's column
// positions (CellRect). Only visible rows are painted; rows cannot be selected.
#include "SHeaderCtrlEx.h"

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

protected:
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;

private:
    SHeaderCtrlEx* header_;
};

}  // namespace widgets
