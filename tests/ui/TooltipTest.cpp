// The tooltip window: line breaking, placement, its two timers, and which widgets it serves.
#include "EventLoop.h"
#include "SMgrTooltip.h"
#include "STooltip.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace ui;

namespace {

// FormatText breaks text longer than 50 characters into 50-character lines: 120 characters become
// 50, 50 and 20. Exactly 50 characters stay whole. An escaped backslash-n becomes a real line
// break. Text that already holds a break, real or escaped, gets no further breaks, even though its
// second line runs to 70 characters. Empty text stays empty.
TEST(TooltipTest, LineBreaks)
{
    // Three runs of different letters let each expected break position be read straight off the
    // expected string.
    const QString x50(50, u'x'), y50(50, u'y'), z20(20, u'z');
    struct Case {
        QString text, shown;
    };
    for (const Case& c :
         {Case{x50 + y50 + z20, x50 + u'\n' + y50 + u'\n' + z20}, Case{x50, x50}, Case{x50 + y50, x50 + u'\n' + y50},
          Case{QStringLiteral("第一行\\n第二行"), QStringLiteral("第一行\n第二行")},
          Case{x50 + QStringLiteral("\\n") + y50 + z20, x50 + u'\n' + y50 + z20},
          Case{x50 + u'\n' + y50 + z20, x50 + u'\n' + y50 + z20}, Case{QString(), QString()}})
        EXPECT_EQ(STooltip::FormatText(c.text), c.shown) << c.text.toStdString();
}

// PlaceAbove centres the tip on the tool horizontally and ends it two pixels above the tool's top.
// For the tool (100, 200, 40x20) and an 80x30 tip, x = 100 + (40 - 80) / 2 = 80 and y = 200 - 2 -
// 30 = 168. For the second case, x = 300 + (120 - 60) / 2 = 330 and y = 400 - 2 - 24 = 374.
TEST(TooltipTest, PlacedCentredTwoPixelsAboveTheTool)
{
    struct Case {
        QRect tool;
        QSize tip;
        QPoint at;
    };
    for (const Case& c :
         {Case{{100, 200, 40, 20}, {80, 30}, {80, 168}}, Case{{300, 400, 120, 28}, {60, 24}, {330, 374}}}) {
        const QPoint at = STooltip::PlaceAbove(c.tool, c.tip);
        EXPECT_EQ(at, c.at);
        // The tip's bottom edge lands two pixels above the tool: 168 + 30 = 198 = 200 - 2.
        EXPECT_EQ(at.y() + c.tip.height(), c.tool.top() - 2);
    }
}

// The host is shown before each test so that mapToGlobal gives real screen positions and the tip
// has a visible widget to serve.
class TooltipWindowTest : public ::testing::Test {
protected:
    QWidget host;
    STooltip tip;

    void SetUp() override
    {
        host.setGeometry(200, 200, 300, 200);
        host.show();
    }
};

TEST_F(TooltipWindowTest, RestingShowsAfterTheDelayAndTheSecondTimerHides)
{
    // This registers a tool identified by the host and -1, with its rectangle in host coordinates,
    // the text and the widget whose coordinates the later mouse points use.
    tip.UpdateTip({&host, -1}, QRect(100, 100, 50, 20), QStringLiteral("提示文字"), &host);
    // A move inside the tool rectangle only arms the show timer; the window stays hidden until
    // that delay runs out.
    tip.RelayEvent(QEvent::MouseMove, QPoint(110, 110));
    EXPECT_TRUE(tip.IsTimerActive(STooltip::kShowTimer));
    EXPECT_FALSE(tip.isVisible());
    // PumpUntil runs the event loop so the real show timer can fire.
    ASSERT_TRUE(PumpUntil([&] { return tip.isVisible(); }));
    EXPECT_FALSE(tip.IsTimerActive(STooltip::kShowTimer));
    // Showing hands over from the show timer to the hide timer, which later ends the tip on its
    // own.
    EXPECT_TRUE(tip.IsTimerActive(STooltip::kHideTimer));
    EXPECT_EQ(tip.findChild<QLabel*>(QStringLiteral("txt_tip"))->text(), QStringLiteral("提示文字"));
    // The tool rectangle is mapped to the screen, because the tip is a top-level window and is
    // placed in global coordinates by the same rule as the static test above.
    const QRect tool(host.mapToGlobal(QPoint(100, 100)), QSize(50, 20));
    EXPECT_EQ(tip.pos(), STooltip::PlaceAbove(tool, tip.size()));
    EXPECT_FALSE(tip.hasFocus());
    EXPECT_NE(QApplication::activeWindow(), &tip);

    // Calling OnTimer directly stands for the hide timer firing without waiting for it.
    tip.OnTimer(STooltip::kHideTimer);
    EXPECT_FALSE(tip.isVisible());
    EXPECT_TRUE(tip.Text().isEmpty());
    EXPECT_FALSE(tip.IsTimerActive(STooltip::kHideTimer));
    // After hiding, the text is empty, so further moves arm nothing until UpdateTip supplies a
    // tool and text again.
    tip.RelayEvent(QEvent::MouseMove, QPoint(111, 110));
    EXPECT_FALSE(tip.IsTimerActive(STooltip::kShowTimer)) << "no text left until the tool changes";
}

// With the tool rectangle from (100, 100) to (150, 120), a move to (120, 105) stays inside and
// keeps the tip. A move to (10, 10) hides it, as do a press and a release. A double-click leaves
// the tip shown.
TEST_F(TooltipWindowTest, WhatHidesTheTip)
{
    struct Case {
        const char* what;
        QEvent::Type type;
        QPoint pos;
        bool hides;
    };
    for (const Case& c :
         {Case{"move inside", QEvent::MouseMove, {120, 105}, false},
          Case{"move outside", QEvent::MouseMove, {10, 10}, true}, Case{"press", QEvent::MouseButtonPress, {}, true},
          Case{"release", QEvent::MouseButtonRelease, {}, true},
          Case{"double-click", QEvent::MouseButtonDblClick, {}, false}}) {
        // Each case rebuilds a shown tip from scratch: register the tool, move inside it and fire
        // the show timer by hand.
        tip.UpdateTip({&host, -1}, QRect(100, 100, 50, 20), QStringLiteral("文字"), &host);
        tip.RelayEvent(QEvent::MouseMove, QPoint(110, 110));
        tip.OnTimer(STooltip::kShowTimer);
        ASSERT_TRUE(tip.isVisible()) << c.what;
        tip.RelayEvent(c.type, c.pos);
        // Hiding also clears the text and stops the hide timer, so all three checks flip together
        // with `hides`.
        EXPECT_EQ(!tip.isVisible(), c.hides) << c.what;
        EXPECT_EQ(tip.Text().isEmpty(), c.hides) << c.what;
        EXPECT_EQ(tip.IsTimerActive(STooltip::kHideTimer), !c.hides) << c.what;
        // ClearTip resets the window between cases so each case starts from no tool.
        tip.ClearTip();
    }
}

// An empty tool rectangle means the whole widget counts, so a move at (5, 5) still arms the show
// timer.
TEST_F(TooltipWindowTest, AnEmptyToolRectangleCountsAsInsideAndANewTextShowsAtOnce)
{
    tip.UpdateTip({&host, -1}, QRect(), QStringLiteral("旧"), &host);
    tip.RelayEvent(QEvent::MouseMove, QPoint(5, 5));
    EXPECT_TRUE(tip.IsTimerActive(STooltip::kShowTimer));
    tip.OnTimer(STooltip::kShowTimer);
    // While a tip is shown, a new tool with a new text replaces the label's text at once, with no
    // second delay.
    tip.UpdateTip({&host, 1}, QRect(), QStringLiteral("新"), &host);
    EXPECT_EQ(tip.findChild<QLabel*>(QStringLiteral("txt_tip"))->text(), QStringLiteral("新"));
    tip.ClearTip();
    EXPECT_FALSE(tip.isVisible());
    // ClearTip hides the window and resets the tool to the empty id: a null widget and -1.
    EXPECT_EQ(tip.Tool(), (STooltip::ToolId{nullptr, -1}));
}

// The tip is a ToolTip window, shown without activating and with no focus policy, so it never
// takes the keyboard from the window beneath it.
TEST(TooltipWindowFlagsTest, NeverTakesTheFocus)
{
    STooltip tip;
    EXPECT_TRUE(tip.windowFlags() & Qt::ToolTip);
    EXPECT_TRUE(tip.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(tip.focusPolicy(), Qt::NoFocus);
}

// Members are built in declaration order, so `tip` exists before `manager` takes a reference to
// it. The child widgets belong to their parent windows, which delete them.
class TooltipAttachTest : public ::testing::Test {
protected:
    STooltip tip;
    SMgrTooltip manager{tip};
    QWidget window;
    QPushButton* button = new QPushButton(QStringLiteral("按钮"), &window);
    QWidget* panel = new QWidget(&window);
    QLabel* inner = new QLabel(QStringLiteral("文字"), panel);
    QListWidget* list = new QListWidget(&window);
    QWidget other;
    QPushButton* otherButton = new QPushButton(&other);

    void SetUp() override
    {
        auto* layout = new QHBoxLayout(&window);
        layout->addWidget(button);
        layout->addWidget(panel);
        layout->addWidget(list);
        button->setToolTip(QStringLiteral("按钮的提示"));
        list->addItem(QStringLiteral("a.png"));
        list->addItem(QStringLiteral("b.png"));
        // Only the second list item has its own tooltip; the test below relies on the text coming
        // from that item.
        list->item(1)->setToolTip(QStringLiteral("/photos/b.png"));
        window.resize(600, 300);
        window.show();
        // Attach runs last, once the window is laid out and shown with all its children.
        manager.Attach(&window);
    }

    // Sends a synthetic move straight to the widget, with the global point worked out from the
    // local one, so no real cursor is needed.
    void Move(QWidget* widget, const QPoint& pos)
    {
        QMouseEvent move(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
    }
};

// Covers holds only for childless widgets inside the attached window: the button, the label inside
// the panel and the list's viewport. The panel itself, which has a child, is not covered. Nor are
// the window, another top-level window's button, or a button in a dialog window parented to it.
TEST_F(TooltipAttachTest, TheWindowsChildlessDescendantsAreServed)
{
    auto* dialog = new QWidget(&window, Qt::Dialog);
    auto* dialogButton = new QPushButton(dialog);
    struct Case {
        const char* what;
        const QWidget* widget;
        bool covered;
    };
    for (const Case& c : {Case{"leaf button", button, true}, Case{"leaf in a panel", inner, true},
                          Case{"list's item area", list->viewport(), true}, Case{"panel with children", panel, false},
                          Case{"the window itself", &window, false}, Case{"another window", otherButton, false},
                          Case{"a window owned by it", dialogButton, false}})
        EXPECT_EQ(manager.Covers(c.widget), c.covered) << c.what;
}

// A move over a served widget makes it the tool, takes its toolTip() text and arms the program's
// show timer.
TEST_F(TooltipAttachTest, AServedWidgetsTipGoesToOurWindowNotQts)
{
    Move(button, QPoint(5, 5));
    EXPECT_EQ(tip.Tool().first, button);
    EXPECT_EQ(tip.Text(), QStringLiteral("按钮的提示"));
    EXPECT_TRUE(tip.IsTimerActive(STooltip::kShowTimer));
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), button->mapToGlobal(QPoint(5, 5)));
    // The ToolTip help event comes back as handled, so the button's own tooltip handling is not
    // reached.
    EXPECT_TRUE(QApplication::sendEvent(button, &help)) << "Qt's own tooltip is not asked";

    // Leaving the widget drops it as the tool.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    EXPECT_EQ(tip.Tool().first, nullptr);
}

// For an item view the tool widget is the viewport. The text and tool rectangle come from the item
// under the pointer, and the rectangle is its visual rect in viewport coordinates.
TEST_F(TooltipAttachTest, AnItemViewsToolIsTheItemUnderTheMouse)
{
    const QRect second = list->visualItemRect(list->item(1));
    Move(list->viewport(), second.center());
    EXPECT_EQ(tip.Tool().first, list->viewport());
    EXPECT_EQ(tip.Text(), QStringLiteral("/photos/b.png"));
    EXPECT_EQ(tip.ToolRect(), second);
}

}  // namespace
