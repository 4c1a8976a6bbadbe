#pragma once
// Draws the error list's rows: a heading with a small red dot and the reason in dark text, a
// file entry in grey (darker under the mouse) with its own reason, when known, under the path. A
// file's path edits as a read-only edit box ("text_list_item") that selects all when it opens, so
// it can be copied. Esc is left to the dialog.
#include <QStyledItemDelegate>

namespace ui {

class SErrorItemDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static inline const QColor kHeadingColour{0x43, 0x44, 0x60};
    static inline const QColor kFileColour{0x99, 0xA6, 0xB6};
    static inline const QColor kFileHoverColour{0x7A, 0x85, 0x92};
    static inline const QColor kDotColour{0xFF, 0x42, 0x42};
    static inline const QColor kReasonColour{0xE0, 0x4F, 0x4F};
    static constexpr int kDotSize = 6;
    static constexpr int kTextIndent = 14;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override { }
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;
};

}  // namespace ui
