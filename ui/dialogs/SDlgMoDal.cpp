/*
 * Dims its window with a translucent layer and spins an arc over the label "gif_loading" while
 * shown. ShowOver places the layer, the window's event filter keeps it sized, and the show and
 * hide events start and stop the spin timer.
 */
#include "SDlgMoDal.h"

#include "LayoutRegistry.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>

namespace ui {

SDlgMoDal::SDlgMoDal(QWidget* window)
    : QWidget(window)
{
    setObjectName(QStringLiteral("dlg_modal"));
    widgets::LayoutRegistry::Build(QStringLiteral("LAYOUT:XML_MODALDLG"), this);
    setFocusPolicy(Qt::StrongFocus);
    if (auto* text = findChild<QLabel*>(QStringLiteral("text_describe")))
        text->setStyleSheet(QStringLiteral("color: white;"));
    // Watches the window so that a resize while the layer is shown refits it; a hidden layer is
    // refitted by ShowOver instead.
    window->installEventFilter(this);
    hide();
}

void SDlgMoDal::ShowOver()
{
    const QWidget* window = parentWidget();
    // Inset by the window's frame or shadow, as the translucent layer of the main window is.
    setGeometry(window->contentsRect());
    raise();
    show();
    setFocus(Qt::OtherFocusReason);
}

bool SDlgMoDal::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        setGeometry(parentWidget()->contentsRect());
    return QWidget::eventFilter(watched, event);
}

void SDlgMoDal::showEvent(QShowEvent*)
{
    // Each 80 ms tick turns the arc 30 degrees, so it makes a full turn every 12 ticks, just under
    // a second.
    spinTimer_ = startTimer(80);
}

void SDlgMoDal::hideEvent(QHideEvent*)
{
    if (spinTimer_)
        killTimer(spinTimer_);
    spinTimer_ = 0;
}

void SDlgMoDal::timerEvent(QTimerEvent*)
{
    angle_ = (angle_ + 30) % 360;
    // Repaints only the mark's rectangle.
    if (const QLabel* mark = findChild<QLabel*>(QStringLiteral("gif_loading")))
        update(mark->geometry());
}

void SDlgMoDal::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 0x55));
    const QLabel* mark = findChild<QLabel*>(QStringLiteral("gif_loading"));
    if (!mark)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ring = QRectF(mark->geometry()).adjusted(16, 16, -16, -16);
    painter.setPen(QPen(QColor(255, 255, 255, 70), 6));
    painter.drawEllipse(ring);
    painter.setPen(QPen(Qt::white, 6, Qt::SolidLine, Qt::RoundCap));
    // Angles are in sixteenths of a degree; the negative start makes the quarter arc move
    // clockwise as angle_ grows.
    painter.drawArc(ring, -angle_ * 16, 90 * 16);
}

}  // namespace ui
