#pragma once
// The focus ring: a 2-px accent ring drawn just inside the edge of the widget that has the
// keyboard focus, in every window of the program, whatever the style sheet does to its borders.
// The ring is a transparent widget laid over the focused one, so no layout changes size for it.
// It shows when the focus came by keyboard (Tab, a shortcut, a window activated) and hides when
// the mouse moved it; edit boxes, which show their caret and a focused border, get none.
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace widgets {

class SFocusRing : public QObject {
    Q_OBJECT

public:
    // Follows the focus of the whole application from now on; owned by the application.
    static void Install();
    // The ring that follows the focus, or null before Install.
    static SFocusRing* Instance();

    // The widget ringed now, or null.
    QWidget* Target() const { return ring_ && ring_->isVisible() ? target_.data() : nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
    void Follow(QWidget* target);
    void Place();

    QPointer<QWidget> target_;
    QPointer<QWidget> ring_;  // goes with the parent it was laid into; made again when needed
};

}  // namespace widgets
