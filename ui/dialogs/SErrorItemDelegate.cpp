/*
 * Paints each error-list row by hand and turns a file row into a read-only edit box from which its
 * path can be copied. paint and updateEditorGeometry both place the path through PathLine, so the
 * edit box lands over the painted path. That is the whole row when the model's detail role is
 * empty, and the upper half when a reason is painted below it. Rows flagged by the heading role
 * get a dot and bold text and never an editor, and the empty setModelData means nothing in the box
 * reaches the model.
 */
#include "SErrorItemDelegate.h"

#include "CErrorListModel.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>

namespace ui {

namespace {

// A read-only edit box that selects its whole text when it takes the focus, keeping the start
// of the path (its most telling part) in sight.
class SelectAllEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        QLineEdit::focusInEvent(event);
        // The selection is set one event-loop pass later, so it comes after whatever the base
        // focus handling did. A negative length selects from the end back to the start, which
        // leaves the cursor at 0 and the path's start in view.
        QTimer::singleShot(0, this, [this] { setSelection(int(text().size()), -int(text().size())); });
    }
};

// The line the path takes in a row: all of it without a reason, the upper line with one.
QRect PathLine(const QRect& row, bool withReason)
{
    // Example: a 40 px row with a reason gets a path line starting 3 px below the top and 19 px
    // high (40 / 2 - 1).
    return withReason ? QRect(row.left(), row.top() + 3, row.width(), row.height() / 2 - 1) : row;
}

}  // namespace

bool SErrorItemDelegate::eventFilter(QObject* object, QEvent* event)
{
    // Esc is the dialog's: one press closes it, also while a path's edit box is open.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
        return false;
    return QStyledItemDelegate::eventFilter(object, event);
}

void SErrorItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool heading = index.data(CErrorListModel::kHeadingRole).toBool();
    const QRect row = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (heading) {
        // The dot sits 2 px from the left edge, centred on the row and 1 px lower; with a size of
        // 6 and a centre at y 20 its top is at 18.
        const QRectF dot(row.left() + 2, row.center().y() - kDotSize / 2.0 + 1, kDotSize, kDotSize);
        painter->setPen(Qt::NoPen);
        painter->setBrush(kDotColour);
        // A corner radius of half the size makes the rounded rectangle a circle.
        painter->drawRoundedRect(dot, kDotSize / 2.0, kDotSize / 2.0);
    }
    QFont font = option.font;
    font.setBold(heading);
    painter->setFont(font);
    const bool hover = option.state & QStyle::State_MouseOver;
    painter->setPen(heading ? kHeadingColour : (hover ? kFileHoverColour : kFileColour));
    const QString reason = index.data(CErrorListModel::kDetailRole).toString();
    const QRect textRect = row.adjusted(kTextIndent, 0, -4, 0);
    const QRect pathRect = PathLine(textRect, !reason.isEmpty());
    // Middle elision keeps both the start of a long path and its file name.
    const QString text = option.fontMetrics.elidedText(index.data().toString(), Qt::ElideMiddle, pathRect.width());
    painter->drawText(pathRect, Qt::AlignLeft | Qt::AlignVCenter, text);
    if (!reason.isEmpty()) {
        painter->setPen(kReasonColour);
        // The reason fills the space from just under the path line to 3 px above the text bottom;
        // for a row at 0 that is 40 px high, the path line ends at 21 and the reason is 15 px high
        // (39 - 21 - 3).
        const QRect reasonRect(textRect.left(), pathRect.bottom() + 1, textRect.width(),
                               textRect.bottom() - pathRect.bottom() - 3);
        painter->drawText(reasonRect, Qt::AlignLeft | Qt::AlignVCenter,
                          option.fontMetrics.elidedText(reason, Qt::ElideRight, reasonRect.width()));
    }
    painter->restore();
}

QSize SErrorItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QSize size = index.data(Qt::SizeHintRole).toSize();
    // The model's size-hint role decides the height; the width follows the view, or is 100 while
    // the option has no width yet.
    return QSize(option.rect.width() > 0 ? option.rect.width() : 100, size.height());
}

QWidget* SErrorItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    // No editor opens on a heading, so it can never be edited.
    if (index.data(CErrorListModel::kHeadingRole).toBool())
        return nullptr;
    auto* edit = new SelectAllEdit(parent);
    edit->setObjectName(QStringLiteral("text_list_item"));
    edit->setReadOnly(true);
    edit->setFrame(false);
    edit->setContextMenuPolicy(Qt::DefaultContextMenu);  // "复制" is there
    edit->setToolTip(index.data(Qt::ToolTipRole).toString());
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Text, kFileHoverColour);
    edit->setPalette(palette);
    return edit;
}

void SErrorItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        edit->setText(index.data(Qt::EditRole).toString());
        // Putting the cursor at 0 shows the path's start rather than its end.
        edit->setCursorPosition(0);
    }
}

void SErrorItemDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex& index) const
{
    const bool withReason = !index.data(CErrorListModel::kDetailRole).toString().isEmpty();
    // The box covers the painted path line, 2 px further left than the text and inset 2 px at top
    // and bottom.
    editor->setGeometry(PathLine(option.rect, withReason).adjusted(kTextIndent - 2, 2, -4, -2));
}

}  // namespace ui
