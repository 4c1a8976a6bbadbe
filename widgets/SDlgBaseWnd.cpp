/*
 * Makes a frameless top-level window move and resize like a framed one. An application-wide event
 * filter looks at mouse events for widgets of this window: a left press near an edge starts a
 * resize, and one on the caption starts a move. Each drag goes to the window system first; only
 * where it refuses does DragTo follow the mouse until the release. UpdateMargins keeps room for
 * the shadow or frame that paintEvent draws.
 */
#include "SDlgBaseWnd.h"

#include "WindowSystem.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace widgets {

namespace {

// With a compositor this is also the contents margin and the least width of the resize zone.
constexpr int kShadowWidth = 7;
// EdgesAt takes the larger of this and the shadow, so without a compositor the zone reaches 4 px
// into the content, past the 1-px margin.
constexpr int kGrip = 5;  // how far inside an edge a press resizes

}  // namespace

SDlgBaseWnd::SDlgBaseWnd(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_StyledBackground);
    // Without a compositor shadow_ stays 0, so the margin is 1 px and paintEvent draws a plain
    // frame in it.
    if (HasCompositor()) {
        shadow_ = kShadowWidth;
        setAttribute(Qt::WA_TranslucentBackground);
    }
    UpdateMargins();
    setMouseTracking(true);
    qApp->installEventFilter(this);  // edges are found over child widgets too
}

SDlgBaseWnd::~SDlgBaseWnd()
{
    qApp->removeEventFilter(this);
}

void SDlgBaseWnd::SetCaptionArea(QWidget* caption)
{
    caption_ = caption;
}

void SDlgBaseWnd::UpdateMargins()
{
    // Maximised or full screen gives no margin, so no shadow or frame; otherwise the margin is 7
    // with a compositor and 1 without.
    const int margin = isMaximized() || isFullScreen() ? 0 : (shadow_ > 0 ? shadow_ : 1);
    setContentsMargins(margin, margin, margin, margin);
}

void SDlgBaseWnd::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange) {
        UpdateMargins();
        update();
    }
    QWidget::changeEvent(event);
}

Qt::Edges SDlgBaseWnd::EdgesAt(const QPoint& pos) const
{
    // At (2, 2) in a 300×200 window with grip 7, both LeftEdge and TopEdge are set, and CursorFor
    // gives a diagonal cursor; a maximised window has no edges at all.
    Qt::Edges edges;
    if (isMaximized() || isFullScreen())
        return edges;
    const int grip = std::max(kGrip, shadow_);
    if (pos.x() < grip)
        edges |= Qt::LeftEdge;
    if (pos.x() >= width() - grip)
        edges |= Qt::RightEdge;
    if (pos.y() < grip)
        edges |= Qt::TopEdge;
    if (pos.y() >= height() - grip)
        edges |= Qt::BottomEdge;
    return edges;
}

Qt::CursorShape CursorFor(Qt::Edges edges)
{
    const bool left = edges & Qt::LeftEdge, right = edges & Qt::RightEdge;
    const bool top = edges & Qt::TopEdge, bottom = edges & Qt::BottomEdge;
    if ((left && top) || (right && bottom))
        return Qt::SizeFDiagCursor;
    if ((right && top) || (left && bottom))
        return Qt::SizeBDiagCursor;
    if (left || right)
        return Qt::SizeHorCursor;
    if (top || bottom)
        return Qt::SizeVerCursor;
    return Qt::ArrowCursor;
}

void SDlgBaseWnd::BeginMove(const QPoint& globalPos)
{
    // When the window system runs the move, no later event here tracks it. Otherwise the start
    // point and geometry are kept for DragTo, and empty edges mean a move.
    if (windowHandle() && windowHandle()->startSystemMove())
        return;
    dragging_ = true;
    dragEdges_ = {};
    dragStart_ = globalPos;
    startGeometry_ = geometry();
}

void SDlgBaseWnd::BeginResize(Qt::Edges edges, const QPoint& globalPos)
{
    if (windowHandle() && windowHandle()->startSystemResize(edges))
        return;
    dragging_ = true;
    dragEdges_ = edges;
    dragStart_ = globalPos;
    startGeometry_ = geometry();
}

void SDlgBaseWnd::DragTo(const QPoint& globalPos)
{
    // Every step is measured from the drag's start, so offsets do not add up.
    const QPoint delta = globalPos - dragStart_;
    QRect rect = startGeometry_;
    if (!dragEdges_) {
        move(rect.topLeft() + delta);
        return;
    }
    // Each dragged edge stops where the window would fall below its minimum size. With left 100,
    // right 399 and minimum width 200, dragging the left edge 150 px right gives min(250, 399 -
    // 200 + 1) = 200, a width of 200.
    const QSize least = minimumSize();
    if (dragEdges_ & Qt::LeftEdge)
        rect.setLeft(std::min(rect.left() + delta.x(), rect.right() - least.width() + 1));
    if (dragEdges_ & Qt::RightEdge)
        rect.setRight(std::max(rect.right() + delta.x(), rect.left() + least.width() - 1));
    if (dragEdges_ & Qt::TopEdge)
        rect.setTop(std::min(rect.top() + delta.y(), rect.bottom() - least.height() + 1));
    if (dragEdges_ & Qt::BottomEdge)
        rect.setBottom(std::max(rect.bottom() + delta.y(), rect.top() + least.height() - 1));
    setGeometry(rect);
}

bool SDlgBaseWnd::eventFilter(QObject* watched, QEvent* event)
{
    // Every event of the application passes here: mouse events only, before anything else
    // (posted events may reach objects the web engine is already tearing down).
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick)
        return QWidget::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this)
        return QWidget::eventFilter(watched, event);

    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint global = mouse->globalPosition().toPoint();
    // Where the press lies comes from the receiving widget's own position, never from our idea of
    // where the window stands on the screen: a window manager may have placed it elsewhere
    // without telling us yet, and a stale idea would turn ordinary presses into resizes.
    const Qt::Edges edges = EdgesAt(widget->mapTo(this, mouse->position().toPoint()));
    switch (type) {
    case QEvent::MouseMove:
        if (dragging_ && !(mouse->buttons() & Qt::LeftButton))
            dragging_ = false;  // the release went elsewhere (a popup took it)
        if (dragging_) {
            DragTo(global);
            return true;
        }
        if (!(mouse->buttons() & Qt::LeftButton)) {
            if (edges)
                widget->window()->setCursor(CursorFor(edges));
            else
                widget->window()->unsetCursor();
        }
        break;
    case QEvent::MouseButtonPress:
        if (mouse->button() != Qt::LeftButton)
            break;
        // Edges win over the caption, so the caption's outer rim resizes; returning true keeps the
        // press from the widget under it.
        if (edges) {
            BeginResize(edges, global);
            return true;
        }
        // Presses on the caption's children, such as its buttons, arrive with the child as
        // receiver and so reach the child instead.
        if (widget == caption_) {
            BeginMove(global);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        // After a drag that the window system ran, dragging_ was never set, so the release passes
        // on.
        if (dragging_) {
            dragging_ = false;
            return true;
        }
        break;
    case QEvent::MouseButtonDblClick:
        if (widget == caption_ && mouse->button() == Qt::LeftButton) {
            isMaximized() ? showNormal() : showMaximized();
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void SDlgBaseWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect content = contentsRect();
    if (shadow_ > 0 && contentsMargins().left() > 0) {
        // A soft shadow fading out over the margin.
        painter.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < shadow_; ++i) {
            // With a shadow of 7, alpha falls from 40 at the innermost ring to 40 / 7 = 5 at the
            // outermost, and each ring is a pixel wider and rounder.
            QColor shade(0, 0, 0, 40 * (shadow_ - i) / shadow_);
            painter.setPen(shade);
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(content).adjusted(-i - 0.5, -i - 0.5, i + 0.5, i + 0.5), 2 + i, 2 + i);
        }
    } else if (contentsMargins().left() > 0) {
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    painter.fillRect(content, palette().color(QPalette::Window));
}

}  // namespace widgets
