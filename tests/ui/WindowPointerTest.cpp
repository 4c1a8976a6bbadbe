// The frameless window's own pointer handling: which presses move or resize it. The offscreen
// platform offers no system move or resize, so the window's own drag runs and its geometry shows
// what a press started.
#include "SDlgBaseWnd.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

class WindowPointerTest : public ::testing::Test {
protected:
    widgets::SDlgBaseWnd window;
    QWidget* caption = new QWidget(&window);
    QPushButton* button = new QPushButton(caption);  // a caption button, as the menu button
    QWidget* body = new QWidget(&window);

    void SetUp() override
    {
        window.setGeometry(100, 100, 400, 300);
        caption->setGeometry(0, 0, 400, 40);
        button->setGeometry(300, 4, 32, 32);
        body->setGeometry(0, 40, 400, 260);
        window.SetCaptionArea(caption);
        window.show();
    }

    // Sends a mouse event to `to` at its local point `local`, with a global point that may
    // disagree with where Qt believes the window stands (as under a window manager that moved
    // it without telling).
    static void Send(QWidget* to, QEvent::Type type, QPoint local, QPoint global, Qt::MouseButtons held)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(local), QPointF(global), button, held, Qt::NoModifier);
        QApplication::sendEvent(to, &event);
    }
};

TEST_F(WindowPointerTest, OnlyPressesInTheFrameBandOrCaptionMoveOrResize)
{
    // Each case presses at `local` of `target` while the window "really" stands `offset` away
    // from where Qt places it, drags by (30, 20) with the button held and releases.
    struct Case {
        const char* what;
        QWidget* target;
        QPoint local;
        QPoint offset;
        QRect after;
    };
    const QRect start(100, 100, 400, 300);
    const std::vector<Case> cases = {
        {"caption button, window really elsewhere", button, {16, 16}, {500, 400}, start},
        {"caption button, true position", button, {16, 16}, {0, 0}, start},
        {"body, window really at the screen's origin", body, {200, 100}, {-100, -100}, start},
        {"caption drags the window", caption, {100, 20}, {700, 500}, start.translated(30, 20)},
        {"right edge resizes", body, {398, 100}, {600, 300}, start.adjusted(0, 0, 30, 0)},
        {"bottom-left corner resizes", body, {1, 258}, {0, 0}, start.adjusted(30, 0, 0, 20)},
    };
    for (const Case& c : cases) {
        window.setGeometry(start);
        const QPoint global = c.target->mapTo(&window, c.local) + start.topLeft() + c.offset;
        Send(c.target, QEvent::MouseButtonPress, c.local, global, Qt::LeftButton);
        Send(c.target, QEvent::MouseMove, c.local + QPoint(30, 20), global + QPoint(30, 20), Qt::LeftButton);
        Send(c.target, QEvent::MouseButtonRelease, c.local + QPoint(30, 20), global + QPoint(30, 20), Qt::NoButton);
        EXPECT_EQ(window.geometry(), c.after) << c.what;
    }
}

TEST_F(WindowPointerTest, ADragWhoseReleaseWentElsewhereEndsWithTheButton)
{
    // An edge press, then the release is taken by a popup; later moves without the button
    // must not stretch the window.
    const QRect start = window.geometry();
    const QPoint edge(398, 100);
    const QPoint global = body->mapToGlobal(edge);
    Send(body, QEvent::MouseButtonPress, edge, global, Qt::LeftButton);
    Send(body, QEvent::MouseMove, edge + QPoint(200, 0), global + QPoint(200, 0), Qt::NoButton);
    Send(body, QEvent::MouseMove, edge + QPoint(400, 0), global + QPoint(400, 0), Qt::NoButton);
    EXPECT_EQ(window.geometry(), start);
}

}  // namespace
