#pragma once
// The program's own tooltip window: white text on a dark rounded plate with a small pointer
// below, shown 150 ms after the mouse rests on a tool, centred 2 px above it, hidden after 5 s,
// on a button press or when the mouse leaves the tool. It never takes the focus. "\n" sequences
// in a text become line breaks; a long text without breaks wraps every 50 characters.
#include <QBasicTimer>
#include <QEvent>
#include <QPair>
#include <QPointer>
#include <QRect>
#include <QWidget>

class QLabel;

namespace ui {

class STooltip : public QWidget {
    Q_OBJECT

public:
    // A tool: the widget, and for item views the item within it (-1 for the widget itself).
    using ToolId = QPair<const void*, qint64>;

    static constexpr int kShowTimer = 1;
    static constexpr int kHideTimer = 2;
    static constexpr int kShowDelayMs = 150;
    static constexpr int kAutoHideMs = 5000;
    static constexpr int kWrapColumns = 50;
    static constexpr int kGap = 2;      // between the tip's bottom and the tool's top
    static constexpr int kPointer = 6;  // height of the pointer below the plate

    STooltip();

    // `toolRect` is in `host` coordinates.
    void UpdateTip(const ToolId& id, const QRect& toolRect, const QString& text, QWidget* host);
    // Mouse moves (in host coordinates) and button presses and releases over the host.
    void RelayEvent(QEvent::Type type, const QPoint& pos = QPoint());
    void ClearTip();

    // Timer 1 shows the tip, timer 2 hides it.
    void OnTimer(int id);
    bool IsTimerActive(int id) const;

    const ToolId& Tool() const { return tool_; }
    const QString& Text() const { return text_; }
    const QRect& ToolRect() const { return toolRect_; }

    static QString FormatText(const QString& text);
    // Top-left of a tip of `size` for a tool at `tool` (screen coordinates).
    static QPoint PlaceAbove(const QRect& tool, const QSize& size);

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void HideAndForget();
    void ShowText();

    QLabel* label_ = nullptr;
    QBasicTimer showTimer_;
    QBasicTimer hideTimer_;
    ToolId tool_{nullptr, -1};
    QRect toolRect_;
    QString text_;
    QPointer<QWidget> host_;
};

}  // namespace ui
