#pragma once
// The header of a multi-column list view: fixed columns with titles and widths, one of which may
// take the spare width. Columns cannot be dragged or swapped.
#include <QHeaderView>

class QStandardItemModel;

namespace widgets {

struct SHeaderColumn {
    QString title;
    int width = 100;
    bool stretch = false;  // takes the spare width (at least `width`)
};

class SHeaderCtrlEx : public QHeaderView {
    Q_OBJECT

public:
    explicit SHeaderCtrlEx(QWidget* parent = nullptr);

    void SetColumns(const QList<SHeaderColumn>& columns);
    int ColumnCount() const { return columns_.size(); }
    void SetHeight(int height);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void FitStretchColumn();

    QStandardItemModel* titles_;
    QList<SHeaderColumn> columns_;
};

}  // namespace widgets
