#pragma once
// Draws one file row of the list in the view's five columns: the shortened name, the size, the
// pixel size, the state cell (text, failure/success mark, 106 x 4 bar, red when failed) and the
// three 28-px action buttons. Only rows the view paints are drawn; nothing is kept per row. Its
// tooltips (the name, size and pixel size cells, the failure text on the mark) show in the
// program's tooltip window, where there is one.
#include "RowLook.h"
#include "SMgrTooltip.h"

#include <QIcon>
#include <QStyledItemDelegate>

namespace widgets {
class SMCListViewEx;
}

namespace ui {

class CFileRowDelegate : public QStyledItemDelegate, public ITipSource {
    Q_OBJECT

public:
    static constexpr int kButtonSize = 28;
    static constexpr int kMarkSize = 14;
    static constexpr int kBarWidth = 106;
    static constexpr int kBarHeight = 4;
    static constexpr int kPadding = 12;

    explicit CFileRowDelegate(widgets::SMCListViewEx* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    bool TipAt(const QModelIndex& index, const QPoint& pos, QRect& rect, QString& text) const override;

    // Where the row drawn at `rowRect` has its action buttons (0 process, 1 open, 2 remove) and its mark.
    QRect ButtonRect(const QRect& rowRect, int button) const;
    QRect MarkRect(const QRect& rowRect, const QString& text, const QFont& font) const;

    static QIcon ActionIcon(RowAction action);
    static QIcon OpenIcon();
    static QIcon RemoveIcon();
    static QIcon MarkIcon(RowMark mark);

private:
    widgets::SMCListViewEx* view_;
};

}  // namespace ui
