/*
 * Draws the focus ring for the whole application. Install puts one SFocusRing on the application
 * as an event filter, which picks a target from focus changes. It then follows the target's move,
 * resize, show and hide events to keep a Ring overlay on it. The Ring is a sibling of the target,
 * laid into the same parent over the target's geometry and raised above it; it is made lazily and
 * reparented when the focus moves under another parent.
 */
#include "SFocusRing.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTextEdit>

namespace widgets {

namespace {

QPointer<SFocusRing>& Watcher()
{
    static QPointer<SFocusRing> watcher;
    return watcher;
}

bool WantsRing(const QWidget* widget)
{
    // Windows and parentless widgets get no ring, since the ring is laid into the parent; line
    // edits, spin boxes and text edits get none either.
    return widget && !widget->isWindow() && widget->parentWidget() && !qobject_cast<const QLineEdit*>(widget) &&
        !qobject_cast<const QAbstractSpinBox*>(widget) && !qobject_cast<const QTextEdit*>(widget);
}

class Ring : public QWidget {
public:
    explicit Ring(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("focus_ring"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0x3D, 0x7E, 0xFF), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
    }
};

}  // namespace

void SFocusRing::Install()
{
    if (Watcher())
        return;
    auto* watcher = new SFocusRing(qApp);
    Watcher() = watcher;
    qApp->installEventFilter(watcher);
}

SFocusRing* SFocusRing::Instance()
{
    return Watcher();
}

bool SFocusRing::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusIn: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget == ring_)
            break;
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Focus by mouse or popup clears the target and so hides the ring; any other reason rings
        // a widget that wants one.
        const bool byMouse = reason == Qt::MouseFocusReason || reason == Qt::PopupFocusReason;
        Follow(byMouse || !WantsRing(widget) ? nullptr : widget);
        break;
    }
    case QEvent::FocusOut:
        // Losing the focus to a popup or to another window keeps the target, so the ring stays in
        // place until the focus really moves.
        if (watched == target_ && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason &&
            static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason)
            Follow(nullptr);
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        if (watched == target_)
            Place();
        break;
    default:
        break;
    }
    return false;
}

void SFocusRing::Follow(QWidget* target)
{
    target_ = target;
    Place();
}

void SFocusRing::Place()
{
    QWidget* target = target_;
    // A target that is gone, parentless or hidden hides the ring, which is kept for later use.
    if (!target || !target->parentWidget() || !target->isVisible()) {
        if (ring_)
            ring_->hide();
        return;
    }
    if (!ring_)
        ring_ = new Ring(target->parentWidget());
    else if (ring_->parentWidget() != target->parentWidget())
        ring_->setParent(target->parentWidget());
    ring_->setGeometry(target->geometry());
    ring_->raise();
    ring_->show();
    ring_->update();
}

}  // namespace widgets
