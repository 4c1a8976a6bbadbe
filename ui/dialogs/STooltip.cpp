/*
 * Implements the tooltip window that SMgrTooltip drives. UpdateTip stores the tool, its rectangle
 * in host coordinates and the formatted text. RelayEvent starts the show timer while the mouse is
 * inside the tool and hides the tip otherwise. The show timer displays the tip and starts the hide
 * timer. Both QBasicTimer members report to timerEvent, which maps them to OnTimer ids 1 and 2. An
 * empty tool rectangle stands for the whole host widget.
 */
#include "STooltip.h"

#include "LayoutRegistry.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimerEvent>

namespace ui {

STooltip::STooltip()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("tooltip"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    // Mouse events pass through the tip to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // The layout supplies the "txt_tip" label; every use checks label_ in case it is absent.
    widgets::LayoutRegistry::Build(QStringLiteral("LAYOUT:XML_TOLLTIP_IMAGE"), this);
    label_ = findChild<QLabel*>(QStringLiteral("txt_tip"));
    if (label_) {
        label_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        label_->setFocusPolicy(Qt::NoFocus);
    }
}

QString STooltip::FormatText(const QString& text)
{
    QString formatted = text;
    // This replaces the two characters backslash and n, not an existing line break.
    formatted.replace(QLatin1String("\\n"), QLatin1String("\n"));
    // A 120-character text without breaks becomes lines of 50, 50 and 20 characters.
    if (formatted.contains(u'\n') || formatted.size() <= kWrapColumns)
        return formatted;
    QString wrapped;
    for (qsizetype at = 0; at < formatted.size(); at += kWrapColumns) {
        if (at > 0)
            wrapped += u'\n';
        wrapped += formatted.mid(at, kWrapColumns);
    }
    return wrapped;
}

QPoint STooltip::PlaceAbove(const QRect& tool, const QSize& size)
{
    // Example: a tool with left 100, width 40 and top 200 and a tip of 80×30 give (80, 168).
    return QPoint(tool.left() + (tool.width() - size.width()) / 2, tool.top() - kGap - size.height());
}

void STooltip::UpdateTip(const ToolId& id, const QRect& toolRect, const QString& text, QWidget* host)
{
    tool_ = id;
    toolRect_ = toolRect;
    text_ = FormatText(text);
    host_ = host;
    // A hidden tip is not shown here; it waits for the show timer.
    if (isVisible()) {
        if (text_.isEmpty())
            HideAndForget();
        else
            ShowText();
    }
}

void STooltip::RelayEvent(QEvent::Type type, const QPoint& pos)
{
    switch (type) {
    case QEvent::MouseMove:
        // An empty tool rectangle accepts any position over the host.
        if (toolRect_.isEmpty() || toolRect_.contains(pos)) {
            // Starting a running QBasicTimer restarts it, so the tip appears only once the mouse
            // has rested for the delay.
            if (!isVisible() && !text_.isEmpty())
                showTimer_.start(kShowDelayMs, this);
        } else {
            HideAndForget();
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        HideAndForget();
        break;
    default:
        break;  // double-clicks and the rest leave the tip alone
    }
}

void STooltip::ClearTip()
{
    // Forgetting the tool makes the next move into any tool count as new.
    tool_ = {nullptr, -1};
    showTimer_.stop();
    HideAndForget();
}

void STooltip::HideAndForget()
{
    hide();
    toolRect_ = QRect();
    text_.clear();
    showTimer_.stop();
    hideTimer_.stop();
}

bool STooltip::IsTimerActive(int id) const
{
    return id == kShowTimer ? showTimer_.isActive() : id == kHideTimer ? hideTimer_.isActive() : false;
}

void STooltip::OnTimer(int id)
{
    if (id == kShowTimer) {
        showTimer_.stop();
        // A host that has been destroyed, or an empty text, shows nothing.
        if (text_.isEmpty() || !host_)
            return;
        ShowText();
        hideTimer_.start(kAutoHideMs, this);
    } else if (id == kHideTimer) {
        HideAndForget();
    }
}

void STooltip::ShowText()
{
    if (label_)
        label_->setText(text_);
    adjustSize();
    // The tool rectangle is mapped to screen coordinates from the host's coordinates.
    QRect tool = host_ ? QRect(host_->mapToGlobal(toolRect_.topLeft()), toolRect_.size()) : toolRect_;
    if (toolRect_.isEmpty() && host_)
        tool = QRect(host_->mapToGlobal(QPoint(0, 0)), host_->size());
    QPoint at = PlaceAbove(tool, size());
    // Kept on the tool's screen; below the tool when there is no room above it.
    if (const QScreen* screen = host_ ? host_->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // The max keeps the upper bound at or above the lower one when the tip is wider than the
        // screen.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width() + 1)));
        if (at.y() < area.top())
            at.setY(tool.bottom() + 1 + kGap);
    }
    move(at);
    show();
    raise();
}

void STooltip::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == showTimer_.timerId())
        OnTimer(kShowTimer);
    else if (event->timerId() == hideTimer_.timerId())
        OnTimer(kHideTimer);
    else
        QWidget::timerEvent(event);
}

void STooltip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The plate leaves kPointer px at the bottom for the pointer triangle.
    const QRectF plate = QRectF(rect()).adjusted(0, 0, 0, -kPointer);
    QPainterPath shape;
    shape.addRoundedRect(plate, 4, 4);
    const qreal middle = plate.center().x();
    QPainterPath pointer;
    pointer.moveTo(middle - kPointer, plate.bottom());
    pointer.lineTo(middle, plate.bottom() + kPointer);
    pointer.lineTo(middle + kPointer, plate.bottom());
    pointer.closeSubpath();
    // Uniting the plate and the pointer fills them as one shape, without a seam.
    painter.fillPath(shape.united(pointer), QColor(0x1f, 0x24, 0x30, 235));
}

}  // namespace ui
