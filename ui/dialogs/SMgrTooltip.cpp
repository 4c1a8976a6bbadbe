/*
 * Sends mouse activity over attached windows to one STooltip and swallows Qt's own tooltip events
 * there. The constructor installs an application-wide event filter. It lets six event types past
 * its first switch and then asks Covers whether the widget is handled. Moves go to Track, which
 * works out the tool id, rectangle and text, hands them to STooltip and then relays the move.
 * Installed returns the last manager constructed, and the destructor clears it only while it still
 * points to itself.
 */
#include "SMgrTooltip.h"

#include "STooltip.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>

namespace ui {

namespace {

// The manager that Installed and AttachToInstalled use; set by each constructor.
SMgrTooltip* g_installed = nullptr;

// The tip source of an item view's item area, or null.
const ITipSource* TipSourceOf(const QWidget* widget)
{
    auto* view = widget ? qobject_cast<const QAbstractItemView*>(widget->parentWidget()) : nullptr;
    // Only the viewport of an item view whose delegate also implements ITipSource counts.
    return view && view->viewport() == widget ? dynamic_cast<const ITipSource*>(view->itemDelegate()) : nullptr;
}

bool HasChildWidgets(const QWidget* widget)
{
    for (const QObject* child : widget->children()) {
        // Child windows such as dialogs do not make a widget a container.
        if (child->isWidgetType() && !static_cast<const QWidget*>(child)->isWindow())
            return true;
    }
    return false;
}

}  // namespace

SMgrTooltip::SMgrTooltip(STooltip& tooltip)
    : tooltip_(tooltip)
{
    qApp->installEventFilter(this);
    g_installed = this;
}

SMgrTooltip::~SMgrTooltip()
{
    if (g_installed == this)
        g_installed = nullptr;
}

SMgrTooltip* SMgrTooltip::Installed()
{
    return g_installed;
}

void SMgrTooltip::AttachToInstalled(QWidget* window)
{
    if (g_installed)
        g_installed->Attach(window);
}

void SMgrTooltip::Attach(QWidget* window)
{
    // Entries whose windows were destroyed have turned null through QPointer and are dropped; a
    // window already listed is not added twice.
    windows_.removeAll(nullptr);
    if (window && !windows_.contains(window))
        windows_.append(window);
}

bool SMgrTooltip::Covers(const QWidget* widget) const
{
    // Containers are left to Qt unless they are a tip source's viewport, and so is the tip window
    // itself.
    if (!widget || widget == &tooltip_ || (HasChildWidgets(widget) && !TipSourceOf(widget)))
        return false;
    const QWidget* window = widget->window();
    for (const QPointer<QWidget>& attached : windows_) {
        if (attached == window)
            return true;
    }
    return false;
}

void SMgrTooltip::Track(QWidget* widget, const QPoint& pos)
{
    STooltip::ToolId id{widget, -1};
    QRect rect = widget->rect();
    QString text = widget->toolTip();
    auto* view = qobject_cast<QAbstractItemView*>(widget->parentWidget());
    if (view && view->viewport() == widget) {
        const QModelIndex index = view->indexAt(pos);
        // An item gets row << 16 | column (row 3, column 2 gives 0x30002); empty space gets -2,
        // apart from -1 for the widget itself.
        id.second = index.isValid() ? (qint64(index.row()) << 16) | index.column() : -2;
        rect = index.isValid() ? view->visualRect(index) : QRect();
        text = index.isValid() ? index.data(Qt::ToolTipRole).toString() : QString();
        if (const ITipSource* source = TipSourceOf(widget); source && index.isValid()) {
            if (!source->TipAt(index, pos, rect, text)) {
                // A 1×1 rectangle at (-1, -1) holds no viewport position, so RelayEvent hides the
                // tip; an empty rectangle would instead mean the whole host.
                rect = QRect(QPoint(-1, -1), QSize(1, 1));
                text.clear();
            }
            // Mixing in the part's position gives each part of one item its own id, so moving
            // between parts triggers UpdateTip.
            id.second = (id.second << 16) ^ (qint64(rect.x()) << 8) ^ rect.y();  // one tool per part
        }
        if (!index.isValid())
            rect = QRect(QPoint(-1, -1), QSize(1, 1));  // nowhere: a move outside any item hides
    }
    // The tip is refreshed only when the tool changes, so moves within one tool do not reset it.
    if (tooltip_.Tool() != id)
        tooltip_.UpdateTip(id, rect, text, widget);
    tooltip_.RelayEvent(QEvent::MouseMove, pos);
}

bool SMgrTooltip::eventFilter(QObject* watched, QEvent* event)
{
    // Every event of the application passes here: the type is looked at before the object
    // (posted events may reach objects the web engine is already tearing down).
    const QEvent::Type type = event->type();
    switch (type) {
    case QEvent::Enter:
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::Leave:
    case QEvent::ToolTip:
        break;
    default:
        return false;
    }
    if (!watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!Covers(widget))
        return false;
    switch (type) {
    case QEvent::Enter:
        // Moves without a pressed button reach only widgets that track the mouse.
        widget->setMouseTracking(true);
        break;
    case QEvent::MouseMove:
        Track(widget, static_cast<QMouseEvent*>(event)->position().toPoint());
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        tooltip_.RelayEvent(type);
        break;
    case QEvent::Leave:
        // Only the tip that belongs to this widget is cleared, so a late Leave does not wipe
        // another widget's tip.
        if (tooltip_.Tool().first == widget)
            tooltip_.ClearTip();
        break;
    case QEvent::ToolTip:
        return true;  // ours, not Qt's
    default:
        break;
    }
    return false;
}

}  // namespace ui
