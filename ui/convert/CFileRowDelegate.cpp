/*
 * Paints each row of the file list from the model's roles, placing everything inside cells
 * measured by the view's CellRect. It also answers where a row's buttons and mark lie, so that
 * other code can hit-test with the same geometry the painting uses. The state text, mark and bar
 * come from DescribeRow, called both when painting and when a tip is asked for, so the tip matches
 * what is drawn. Icons are built once into function statics, preferring the desktop theme and
 * falling back to the program's own SVG resources.
 */
#include "CFileRowDelegate.h"

#include "CIAdapterList.h"
#include "SMCListViewEx.h"
#include "Text.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace ui {

namespace {

// Returns the theme icon named `name`, or the resource at `own` when the theme has none.
QIcon ThemeIcon(const char* name, const char* own)
{
    return QIcon::fromTheme(QLatin1String(name), QIcon(QLatin1String(own)));
}

const QColor kTextColour(0x33, 0x33, 0x33);
const QColor kLineColour(0xEE, 0xF0, 0xF4);
const QColor kBarBack(0xE6, 0xEA, 0xF0);
const QColor kBarFull(0x3D, 0x7E, 0xFF);
const QColor kBarFailed(0xF0, 0x4B, 0x4B);
const QColor kCurrentRow(0xEE, 0xF4, 0xFF);

}  // namespace

CFileRowDelegate::CFileRowDelegate(widgets::SMCListViewEx* view)
    : QStyledItemDelegate(view)
    , view_(view)
{
}

// Icons are looked up once: a theme lookup per painted cell would cost more than the painting.
QIcon CFileRowDelegate::ActionIcon(RowAction action)
{
    // Each icon is built on the first call and reused afterwards; any RowAction other than Stop
    // and Retry gets the start icon.
    static const QIcon start = ThemeIcon("media-playback-start", ":/icons/row-start.svg");
    static const QIcon stop = ThemeIcon("media-playback-stop", ":/icons/row-stop.svg");
    static const QIcon retry = ThemeIcon("view-refresh", ":/icons/row-retry.svg");
    switch (action) {
    case RowAction::Stop:
        return stop;
    case RowAction::Retry:
        return retry;
    default:
        return start;
    }
}

QIcon CFileRowDelegate::OpenIcon()
{
    static const QIcon open = ThemeIcon("folder-open", ":/icons/row-open.svg");
    return open;
}

QIcon CFileRowDelegate::RemoveIcon()
{
    static const QIcon remove = ThemeIcon("edit-delete", ":/icons/row-remove.svg");
    return remove;
}

QIcon CFileRowDelegate::MarkIcon(RowMark mark)
{
    // Mark icons come only from the resources, with no theme lookup; any mark other than Failed
    // gets the success icon, so both paint and TipAt check for RowMark::None before using one.
    static const QIcon failed(QStringLiteral(":/icons/mark-failed.svg"));
    static const QIcon succeeded(QStringLiteral(":/icons/mark-succeeded.svg"));
    return mark == RowMark::Failed ? failed : succeeded;
}

QSize CFileRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // Width 0 leaves the width to the view's columns; every row has the same height, kRowHeight.
    return {0, CIAdapterList::kRowHeight};
}

QRect CFileRowDelegate::ButtonRect(const QRect& rowRect, int button) const
{
    // Buttons sit in column 4, laid left to right after kPadding with an 8-px gap and centred
    // vertically; button 2, for example, starts at cell.left() + 12 + 2 * (28 + 8) = cell.left() +
    // 84.
    const QRect cell = view_->CellRect(rowRect, 4);
    const int gap = 8;
    return QRect(cell.left() + kPadding + button * (kButtonSize + gap), cell.top() + (cell.height() - kButtonSize) / 2,
                 kButtonSize, kButtonSize);
}

QRect CFileRowDelegate::MarkRect(const QRect& rowRect, const QString& text, const QFont& font) const
{
    const QRect cell = view_->CellRect(rowRect, 3);
    const int textWidth = QFontMetrics(font).horizontalAdvance(text);
    // The mark follows the state text 6 px after its end; its top is 12 px above the cell's
    // middle, so with a 60-px cell it spans 18 to 32, ending where the upper text rect (height / 2
    // + 2) ends.
    return QRect(cell.left() + kPadding + textWidth + 6, cell.top() + cell.height() / 2 - kMarkSize + 2, kMarkSize,
                 kMarkSize);
}

void CFileRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRect row = option.rect;
    const QFontMetrics metrics(option.font);
    // The painter is shared with the view, so the pen, brush, font and antialiasing set below are
    // undone by the restore at the end.
    painter->save();
    // The current row, which the keyboard moves, is tinted; with the focus in the list it is ringed.
    if (index == view_->currentIndex()) {
        painter->fillRect(row, kCurrentRow);
        if (view_->hasFocus()) {
            painter->setPen(QPen(kBarFull, 2));
            painter->setBrush(Qt::NoBrush);
            // Inset by 1 px so that the 2-px pen stays inside the row and does not bleed into its
            // neighbours.
            painter->drawRect(row.adjusted(1, 1, -1, -1));
        }
    }
    painter->setFont(option.font);
    painter->setPen(kLineColour);
    painter->drawLine(row.bottomLeft(), row.bottomRight());
    painter->setPen(kTextColour);

    const auto textCell = [&](int column, const QString& text) {
        const QRect cell = view_->CellRect(row, column).adjusted(kPadding, 0, -kPadding, 0);
        painter->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, text);
    };
    const QString name = index.data(CIAdapterList::NameRole).toString();
    // The name is shortened to the width of column 0 minus the padding on both sides, measured
    // with the row's own font metrics.
    const int nameWidth = view_->CellRect(row, 0).width() - 2 * kPadding;
    textCell(0,
             ShortenName(
                 name, [&](const QString& s) { return metrics.horizontalAdvance(s); }, nameWidth));
    textCell(1, index.data(CIAdapterList::SizeTextRole).toString());
    textCell(2, index.data(CIAdapterList::DimTextRole).toString());

    // The state cell: text with its mark on the upper half, the bar under it.
    const RowLook look =
        DescribeRow(index.data(CIAdapterList::StateRole).toInt(), index.data(CIAdapterList::ProgressRole).toInt(),
                    index.data(CIAdapterList::ErrorTextRole).toString(), false);
    const QRect state = view_->CellRect(row, 3);
    // The text rect covers the upper half plus 2 px and aligns to the bottom, so the text sits
    // just above the bar.
    const QRect stateText(state.left() + kPadding, state.top(), state.width() - 2 * kPadding, state.height() / 2 + 2);
    painter->drawText(stateText, Qt::AlignLeft | Qt::AlignBottom, look.text);
    if (look.mark != RowMark::None)
        MarkIcon(look.mark).paint(painter, MarkRect(row, look.text, option.font));
    // The bar starts 8 px below the cell's middle and keeps a fixed width whatever the column's
    // width.
    const QRect bar(state.left() + kPadding, state.top() + state.height() / 2 + 8, kBarWidth, kBarHeight);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(kBarBack);
    painter->drawRoundedRect(bar, 2, 2);
    // Progress is read as a percentage: the filled width is kBarWidth * progress / 100 in
    // integers, so 50 gives 53 px, and at 0 only the background is drawn.
    if (look.progress > 0) {
        painter->setBrush(look.failedBar ? kBarFailed : kBarFull);
        painter->drawRoundedRect(QRect(bar.topLeft(), QSize(kBarWidth * look.progress / 100, kBarHeight)), 2, 2);
    }

    // The process button is greyed out when the row's look says its action is not available; the
    // open and remove icons are always drawn normally.
    const QIcon::Mode processMode = look.actionEnabled ? QIcon::Normal : QIcon::Disabled;
    // Each icon is inset 5 px on every side of its 28-px button, so it is drawn 18 px square.
    ActionIcon(look.action).paint(painter, ButtonRect(row, 0).adjusted(5, 5, -5, -5), Qt::AlignCenter, processMode);
    OpenIcon().paint(painter, ButtonRect(row, 1).adjusted(5, 5, -5, -5));
    RemoveIcon().paint(painter, ButtonRect(row, 2).adjusted(5, 5, -5, -5));
    painter->restore();
}

bool CFileRowDelegate::TipAt(const QModelIndex& index, const QPoint& pos, QRect& rect, QString& text) const
{
    // Geometry here comes from visualRect and the view's font, whereas paint uses option.rect and
    // option.font; the mark is hit where it is drawn only as long as the two agree.
    const QRect row = view_->visualRect(index);
    const RowLook look =
        DescribeRow(index.data(CIAdapterList::StateRole).toInt(), index.data(CIAdapterList::ProgressRole).toInt(),
                    index.data(CIAdapterList::ErrorTextRole).toString(), false);
    const QRect mark = MarkRect(row, look.text, view_->font());
    // The mark is tested only when the row shows one; a tip whose text is empty counts as no tip.
    if (mark.contains(pos) && look.mark != RowMark::None) {
        rect = mark;
        text = look.markTip;
        return !text.isEmpty();
    }
    // The roles line up with columns 0 to 2; apart from the mark, the state column and the buttons
    // give no tip.
    static const int kRoles[] = {CIAdapterList::NameRole, CIAdapterList::SizeTextRole, CIAdapterList::DimTextRole};
    for (int column = 0; column < 3; ++column) {
        if (view_->CellRect(row, column).contains(pos)) {
            rect = view_->CellRect(row, column);
            text = index.data(kRoles[column]).toString();
            // The first column that contains the point decides the result, even when its text is
            // empty.
            return !text.isEmpty();
        }
    }
    return false;
}

bool CFileRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                 const QModelIndex& index)
{
    // Other events and invalid indexes fall through to the base class.
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // Only without the program's tooltip window (which takes these events first): Qt's own tip.
    QRect rect;
    QString tip;
    if (TipAt(index, event->pos(), rect, tip))
        QToolTip::showText(event->globalPos(), tip, view, rect);
    else
        QToolTip::hideText();
    // True is returned even after hiding, so the base class does not show a tip of its own on top.
    return true;
}

}  // namespace ui
