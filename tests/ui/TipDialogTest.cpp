// The tip dialog: its buttons, result codes, vetoing callbacks and the layout of its lines.
#include "DialogTestSupport.h"
#include "SDlgTipChina.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace ui;

namespace {

// Prepares the dialog as RunModal does, without a modal loop, and looks at it.
void Prepare(SDlgTipChina& dialog)
{
    // A hook that returns 0 lets RunModal build and lay out the dialog without blocking. It is
    // cleared at once so that later tests run dialogs normally.
    widgets::SDlgBase::SetModalHook([](widgets::SDlgBase&) { return 0; });
    dialog.RunModal(nullptr);
    widgets::SDlgBase::SetModalHook(nullptr);
}

// The text rows are the labels under "wnd_tip".
QList<QLabel*> Lines(const SDlgTipChina& dialog)
{
    return dialog.Find<QWidget>("wnd_tip")->findChildren<QLabel*>();
}

// An empty button text hides that button, and a non-empty text is shown on it.
TEST(TipDialogTest, EmptyButtonTextsHideTheirButtons)
{
    struct Case {
        const char* ok;
        const char* cancel;
        bool okShown;
        bool cancelShown;
    };
    for (const Case& c : {Case{"确定", "取消", true, true}, Case{"确定", "", true, false},
                          Case{"", "取消", false, true}, Case{"", "", false, false}}) {
        SDlgTipChina dialog(QStringLiteral("提示"), QString::fromUtf8(c.ok), QString::fromUtf8(c.cancel));
        dialog.AddLine(QStringLiteral("一行"));
        Prepare(dialog);
        auto* ok = dialog.Find<QPushButton>("btn_ok");
        auto* no = dialog.Find<QPushButton>("btn_no");
        EXPECT_EQ(!ok->isHidden(), c.okShown) << c.ok << "/" << c.cancel;
        EXPECT_EQ(!no->isHidden(), c.cancelShown) << c.ok << "/" << c.cancel;
        if (c.okShown) {
            EXPECT_EQ(ok->text(), QString::fromUtf8(c.ok));
        }
    }
}

// OK and command 1 give 1, Cancel and command 2 give 2, and the caption close, Esc and command 8
// give 8. Command 5 does not end the dialog, so the command 8 after it decides the code.
TEST(TipDialogTest, EachWayOutEndsWithItsCode)
{
    struct Case {
        const char* what;
        std::function<void(widgets::SDlgBase&)> act;
        int code;
    };
    const std::vector<Case> cases = {
        {"ok button", [](widgets::SDlgBase& d) { Click(d, "btn_ok"); }, 1},
        {"cancel button", [](widgets::SDlgBase& d) { Click(d, "btn_no"); }, 2},
        {"caption close", [](widgets::SDlgBase& d) { Click(d, "btn_close"); }, 8},
        {"Esc", [](widgets::SDlgBase& d) { PressEscape(d); }, 8},
        {"command 1", [](widgets::SDlgBase& d) { d.OnCommand(1); }, 1},
        {"command 2", [](widgets::SDlgBase& d) { d.OnCommand(2); }, 2},
        {"command 8", [](widgets::SDlgBase& d) { d.OnCommand(8); }, 8},
        {"unknown command, then close",
         [](widgets::SDlgBase& d) {
             d.OnCommand(5);
             d.OnCommand(8);
         },
         8},
    };
    for (const Case& c : cases) {
        // This constructor takes a title, three lines, then the OK and Cancel texts; the two empty
        // lines are skipped.
        SDlgTipChina dialog(QStringLiteral("提示"), QStringLiteral("第一行"), QString(), QString(),
                            QStringLiteral("确定"), QStringLiteral("取消"));
        EXPECT_EQ(RunActing(dialog, c.act), c.code) << c.what;
    }
}

// With both button texts empty, there is no OK or Cancel, and the caption close still ends the
// dialog with 8.
TEST(TipDialogTest, WithoutButtonsOnlyTheCaptionCloseEndsIt)
{
    SDlgTipChina dialog(QStringLiteral("提示"), QString(), QString());
    dialog.AddLine(QStringLiteral("请稍候"));
    EXPECT_EQ(RunActing(dialog, [](widgets::SDlgBase& d) { Click(d, "btn_close"); }), 8);
}

// A callback that returns false keeps the dialog open. The first OK and the Cancel are refused,
// and the second OK is allowed. That makes three calls in all, ending with code 1.
TEST(TipDialogTest, ACallbackMayRefuseToEnd)
{
    SDlgTipChina dialog(QStringLiteral("提示"), QStringLiteral("确定"), QStringLiteral("取消"));
    dialog.AddLine(QStringLiteral("一行"));
    int asked = 0;
    bool allow = false;
    dialog.SetOkCallback([&] {
        ++asked;
        return allow;
    });
    dialog.SetCancelCallback([&] {
        ++asked;
        return false;
    });
    bool stillOpen = false;
    const int code = RunActing(dialog, [&](widgets::SDlgBase& d) {
        Click(d, "btn_ok");
        Click(d, "btn_no");
        stillOpen = d.isVisible();
        allow = true;
        Click(d, "btn_ok");
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(code, 1);
}

TEST(TipDialogTest, TheFirstConstructorSkipsEmptyLinesAndSetsTheTitle)
{
    SDlgTipChina dialog(QStringLiteral("磁盘空间不足"), QStringLiteral("第一行"), QString(), QString(),
                        QStringLiteral("确定"), QString());
    EXPECT_EQ(dialog.Lines(), QStringList{QStringLiteral("第一行")});
    Prepare(dialog);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("磁盘空间不足"));
    EXPECT_EQ(dialog.Find<QLabel>("title_name")->text(), QStringLiteral("磁盘空间不足"));
    // Without an icon skin, the picture label stays hidden.
    EXPECT_TRUE(dialog.Find<QLabel>("img_tip")->isHidden()) << "no icon skin, no picture";
}

// The content is capped at 800 pixels and wraps only above that. The minimum width grows with DPI,
// 320 at 96 and 640 at 192. VisibleHeight adds rows and the gaps between them. Two rows give 20 +
// 4 + 30 = 54. A count of -1, or one larger than the number of rows, gives all of them: 98. Zero
// gives 0.
TEST(TipDialogTest, LayoutFormulas)
{
    struct Width {
        int widest, content;
        bool wraps;
    };
    for (const Width& w :
         {Width{100, 100, false}, Width{800, 800, false}, Width{801, 800, true}, Width{2400, 800, true}}) {
        EXPECT_EQ(SDlgTipChina::ContentWidth(w.widest), w.content) << w.widest;
        EXPECT_EQ(SDlgTipChina::Wraps(w.widest), w.wraps) << w.widest;
    }
    struct Dpi {
        qreal dpi;
        int width;
    };
    for (const Dpi& d : {Dpi{96, 320}, Dpi{120, 400}, Dpi{144, 480}, Dpi{192, 640}})
        EXPECT_EQ(SDlgTipChina::MinimumWidth(d.dpi), d.width) << d.dpi;
    struct Height {
        int visible, height;
    };
    for (const Height& h :
         {Height{-1, 20 + 4 + 30 + 4 + 40}, Height{0, 0}, Height{1, 20}, Height{2, 54}, Height{9, 98}})
        EXPECT_EQ(SDlgTipChina::VisibleHeight({20, 30, 40}, h.visible, 4), h.height) << h.visible;
}

TEST(TipDialogTest, ALineWiderThanTheMaximumWrapsAndShortOnesDoNot)
{
    // The sentence is repeated 20 times so the line is far wider than the 800-pixel cap.
    const QString longLine = QStringLiteral("这是一行很长的提示文字，").repeated(20);
    struct Case {
        QString line;
        bool wraps;
    };
    for (const Case& c : {Case{QStringLiteral("短的一行"), false}, Case{longLine, true}}) {
        SDlgTipChina dialog(QStringLiteral("提示"), QStringLiteral("确定"), QString());
        dialog.AddLine(c.line);
        Prepare(dialog);
        const QList<QLabel*> lines = Lines(dialog);
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines[0]->wordWrap(), c.wraps);
        auto* scroll = dialog.Find<QScrollArea>("scroll_tip");
        // The scroll area is never wider than the content cap plus 4.
        EXPECT_LE(scroll->maximumWidth(), SDlgTipChina::kMaxContentWidth + 4);
        EXPECT_GE(dialog.width(), SDlgTipChina::MinimumWidth(dialog.screen()->logicalDotsPerInchX()));
        if (c.wraps) {
            // A wrapped line must be allowed to grow past two font rows.
            EXPECT_GT(scroll->maximumHeight(), 2 * lines[0]->fontMetrics().height()) << "several wrapped rows";
        }
    }
}

// With no lines, the dialog still shows one label of 28 spaces and stays at least 320 pixels wide.
TEST(TipDialogTest, WithoutLinesTheDialogKeepsItsMinimumWidth)
{
    SDlgTipChina dialog(QStringLiteral("提示"), QStringLiteral("确定"), QString());
    Prepare(dialog);
    const QList<QLabel*> lines = Lines(dialog);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0]->text(), QString(28, u' '));
    EXPECT_GE(dialog.width(), 320);
}

TEST(TipDialogTest, AVisibleLineCountScrollsTheRest)
{
    SDlgTipChina dialog(QStringLiteral("提示"), QStringLiteral("确定"), QString());
    for (int i = 0; i < 12; ++i)
        dialog.AddLine(QStringLiteral("第%1行").arg(i));
    dialog.SetVisibleLineCount(3);
    Prepare(dialog);
    const QList<QLabel*> lines = Lines(dialog);
    const int spacing = dialog.Find<QWidget>("wnd_tip")->layout()->spacing();
    const int rowHeight = lines[0]->sizeHint().height();
    // Of twelve lines, three are visible, and the scroll area is exactly three rows plus the two
    // gaps between them.
    EXPECT_EQ(dialog.Find<QScrollArea>("scroll_tip")->maximumHeight(), 3 * rowHeight + 2 * spacing);
}

// The alignment and text-selection flags of each line follow SetCentred and SetSelectable.
TEST(TipDialogTest, LinesAreSelectableAndAlignedAsAsked)
{
    struct Case {
        bool centred, selectable;
    };
    for (const Case& c : {Case{false, true}, Case{true, true}, Case{false, false}}) {
        SDlgTipChina dialog(QStringLiteral("提示"), QStringLiteral("确定"), QString());
        dialog.AddLine(QStringLiteral("可复制的一行"));
        dialog.SetCentred(c.centred);
        dialog.SetSelectable(c.selectable);
        Prepare(dialog);
        const QLabel* line = Lines(dialog).front();
        EXPECT_EQ(bool(line->alignment() & Qt::AlignHCenter), c.centred);
        EXPECT_EQ(bool(line->textInteractionFlags() & Qt::TextSelectableByMouse), c.selectable);
    }
}

}  // namespace
