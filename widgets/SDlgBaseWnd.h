#pragma once
// The base of the program's own top-level windows: frameless, moved by its caption and resized
// from its edges through the window system, with a soft shadow where a compositor runs and a
// plain one-pixel frame elsewhere.
#include <QPointer>
#include <QWidget>

namespace widgets {

class SDlgBaseWnd : public QWidget {
    Q_OBJECT

public:
    explicit SDlgBaseWnd(QWidget* parent = nullptr);
    ~SDlgBaseWnd() override;

    // Pressing and dragging `caption` (where no child takes the press) moves the window;
    // double-clicking it maximises or restores.
    void SetCaptionArea(QWidget* caption);
    // Width of the translucent shadow around the content: 7 with a compositor, else 0.
    int ShadowWidth() const { return shadow_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    Qt::Edges EdgesAt(const QPoint& windowPos) const;
    void BeginMove(const QPoint& globalPos);
    void BeginResize(Qt::Edges edges, const QPoint& globalPos);
    void DragTo(const QPoint& globalPos);
    void UpdateMargins();

    QPointer<QWidget> caption_;
    int shadow_ = 0;
    // Our own drag, used only when the window system offers no move or resize of its own.
    Qt::Edges dragEdges_;
    bool dragging_ = false;
    QPoint dragStart_;
    QRect startGeometry_;
};

}  // namespace widgets
