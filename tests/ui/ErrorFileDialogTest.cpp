// The error-file dialog: its heading line, the order and look of its rows, copying a path, and
// that ending it empties the error list.
#include "CAdtrError.h"
#include "CErrorListModel.h"
#include "DialogTestSupport.h"
#include "EventLoop.h"
#include "SDlgErrorFile.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace ui;
using engine::CAdtrError;

namespace {

// One list row: its shown text, whether it is a heading, and the height of its size hint.
struct Row {
    QString text;
    bool heading;
    int height;
};

// Reads column 0 of every row in model order.
std::vector<Row> Rows(const QAbstractItemModel& model)
{
    std::vector<Row> rows;
    for (int i = 0; i < model.rowCount(); ++i) {
        const QModelIndex index = model.index(i, 0);
        rows.push_back({index.data().toString(), index.data(CErrorListModel::kHeadingRole).toBool(),
                        index.data(Qt::SizeHintRole).toSize().height()});
    }
    return rows;
}

TEST(ErrorFileDialogTest, HeadingLineForEachMode)
{
    struct Case {
        int mode, successes, failures;
        const char* heading;
    };
    // Import mode shows a fixed line whatever the counts. In conversion mode the counts appear
    // even with no success (0 and 1). With no failure, the last case adds nothing and falls back
    // to the plain line despite 5 successes.
    for (const Case& c : {Case{CAdtrError::kImportMode, 0, 3, "无法导入该文件，请检查失败原因"},
                          Case{CAdtrError::kConversionMode, 3, 2, "成功导出文件3个，失败文件2个，失败原因如下"},
                          Case{CAdtrError::kConversionMode, 0, 1, "成功导出文件0个，失败文件1个，失败原因如下"},
                          Case{CAdtrError::kConversionMode, 5, 0, "无法导出该文件，失败原因如下"}}) {
        CAdtrError errors;
        for (int i = 0; i < c.failures; ++i)
            errors.Add(c.mode == CAdtrError::kImportMode ? 0 : 5, QStringLiteral("/in/f%1.png").arg(i));
        errors.SetMode(c.mode);
        errors.SetSuccessCount(c.successes);
        SDlgErrorFile dialog(errors);
        QString shown;
        // The label is read inside the loop, after the dialog has built its texts from the errors.
        RunActing(dialog, [&](widgets::SDlgBase& d) {
            shown = d.Find<QLabel>("txt_failnum")->text();
            Click(d, "btn_ok");
        });
        EXPECT_EQ(shown, QString::fromUtf8(c.heading));
    }
}

TEST(ErrorFileDialogTest, RowsAreGroupedByReasonWithTheirHeadingsFirst)
{
    CAdtrError errors;
    // Added out of group order (2, 0, 1, 0). The expected rows put groups in code order 0, 1, 2,
    // each under its heading, with paths in the order they were added.
    errors.Add(2, QStringLiteral("/in/broken.jpg"), QStringLiteral("improper image header"));
    errors.Add(0, QStringLiteral("/in/a.txt"));
    errors.Add(1, QStringLiteral("/in/dup.png"));
    errors.Add(0, QStringLiteral("/in/b.doc"));
    SDlgErrorFile dialog(errors);
    std::vector<Row> rows;
    RunActing(dialog, [&](widgets::SDlgBase&) {
        rows = Rows(*dialog.ListView()->model());
        Click(dialog, "btn_ok");
    });
    const std::vector<std::pair<QString, bool>> expected = {
        {QStringLiteral("不兼容该文件格式"), true}, {QStringLiteral("/in/a.txt"), false},
        {QStringLiteral("/in/b.doc"), false},       {QStringLiteral("已存在文件"), true},
        {QStringLiteral("/in/dup.png"), false},     {QStringLiteral("解析失败"), true},
        {QStringLiteral("/in/broken.jpg"), false},
    };
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].text, expected[i].first) << i;
        EXPECT_EQ(rows[i].heading, expected[i].second) << i;
        // A heading is 38 high and a path 28, except the last row, which is 46. For example, row 6
        // (/in/broken.jpg) is the last of 7 and must be 46.
        EXPECT_EQ(rows[i].height, expected[i].second ? 38 : (i + 1 == rows.size() ? 46 : 28)) << i;
    }
}

TEST(ErrorFileDialogTest, OpensAtTheTopWithNothingSelectedAndOneEscCloses)
{
    CAdtrError errors;
    errors.SetMode(CAdtrError::kConversionMode);
    // Thirty long paths, each holding 40 'x' characters, make the list taller than its view, so
    // reading a scroll value of 0 shows it opened at the top.
    for (int i = 0; i < 30; ++i)
        errors.Add(5, QStringLiteral("/home/user/Pictures/holiday/%1/IMG_%2.heic").arg(QString(40, u'x')).arg(i),
                   QStringLiteral("文件已损坏，或不是其扩展名所示的 HEIC 格式"));
    SDlgErrorFile dialog(errors);
    int scrolled = -1, cursor = -1, selectionStart = -1;
    bool editorAtOpen = true;
    QString reason;
    const int code = RunActing(dialog, [&](widgets::SDlgBase& d) {
        QListView* view = dialog.ListView();
        scrolled = view->verticalScrollBar()->value();
        auto* early = view->findChild<QLineEdit*>(QStringLiteral("text_list_item"));
        editorAtOpen = early && early->isVisible();
        // Row 1 is the first path, since row 0 is its heading.
        reason = view->model()->index(1, 0).data(CErrorListModel::kDetailRole).toString();
        // A click on the first path opens its edit box, all selected, the start in sight.
        const QModelIndex first = view->model()->index(1, 0);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(first).center());
        auto* edit = view->findChild<QLineEdit*>(QStringLiteral("text_list_item"));
        // Without an edit box the dialog is ended with OK so the test cannot hang. The cursor
        // values then stay -1 and fail below.
        if (!edit) {
            Click(d, "btn_ok");
            return;
        }
        // Sends the focus-in with the reason a mouse click gives, then waits up to 5000 for the
        // whole path to be selected with the cursor at its start.
        QFocusEvent focus(QEvent::FocusIn, Qt::MouseFocusReason);
        QCoreApplication::sendEvent(edit, &focus);
        PumpUntil([edit] { return edit->hasSelectedText() && edit->cursorPosition() == 0; }, 5000);
        cursor = edit->cursorPosition();
        selectionStart = edit->selectionStart();
        // Expected code 8 shows that one Esc in the edit box ends the whole dialog, not just the
        // editor.
        QTest::keyClick(edit, Qt::Key_Escape);  // once
    });
    EXPECT_EQ(scrolled, 0);
    EXPECT_FALSE(editorAtOpen) << "nothing opens selected";
    EXPECT_EQ(reason, QStringLiteral("文件已损坏，或不是其扩展名所示的 HEIC 格式"));
    EXPECT_EQ(cursor, 0);
    EXPECT_EQ(selectionStart, 0);
    EXPECT_EQ(code, 8) << "one Esc ends the dialog";
}

TEST(ErrorFileDialogTest, AFilePathCanBeSelectedAndCopiedButNotEdited)
{
    CAdtrError errors;
    errors.Add(0, QStringLiteral("/in/report.txt"));
    SDlgErrorFile dialog(errors);
    QString copied, editorName;
    bool readOnly = false;
    Qt::ItemFlags headingFlags;
    RunActing(dialog, [&](widgets::SDlgBase&) {
        QListView* view = dialog.ListView();
        headingFlags = view->model()->flags(view->model()->index(0, 0));
        // Opens the editor programmatically rather than by a click.
        view->edit(view->model()->index(1, 0));
        auto* edit = view->findChild<QLineEdit*>(QStringLiteral("text_list_item"));
        // If no editor opened, the fields keep their defaults and the expectations below fail.
        if (edit) {
            editorName = edit->objectName();
            readOnly = edit->isReadOnly();
            edit->selectAll();
            edit->copy();
            copied = QApplication::clipboard()->text();
        }
        Click(dialog, "btn_ok");
    });
    EXPECT_FALSE(headingFlags & Qt::ItemIsEditable) << "headings open no edit box";
    EXPECT_EQ(editorName, QStringLiteral("text_list_item"));
    EXPECT_TRUE(readOnly);
    EXPECT_EQ(copied, QStringLiteral("/in/report.txt"));
}

TEST(ErrorFileDialogTest, EndingClearsTheList)
{
    struct Case {
        const char* what;
        std::function<void(widgets::SDlgBase&)> end;
        int code;
    };
    // OK ends with 1; the close button and Esc both end with 8.
    const std::vector<Case> cases = {
        {"ok", [](widgets::SDlgBase& d) { Click(d, "btn_ok"); }, 1},
        {"close", [](widgets::SDlgBase& d) { Click(d, "btn_close"); }, 8},
        {"Esc", [](widgets::SDlgBase& d) { PressEscape(d); }, 8},
    };
    for (const Case& c : cases) {
        CAdtrError errors;
        errors.Add(5, QStringLiteral("/in/x.png"), QStringLiteral("disk full"));
        SDlgErrorFile dialog(errors);
        EXPECT_EQ(RunActing(dialog, c.end), c.code) << c.what;
        EXPECT_EQ(errors.Count(), 0) << c.what;
        errors.Add(5, QStringLiteral("/in/y.png"));
        // Count includes headings: after the clear, one path brings its own heading back, making
        // 2.
        EXPECT_EQ(errors.Count(), 2) << c.what << ": a fresh heading after the clear";
    }
}

TEST(ErrorFileDialogTest, CustomerServiceKeepsTheDialogOpenAndIsHiddenWithoutAnAction)
{
    CAdtrError errors;
    errors.Add(5, QStringLiteral("/in/x.png"));
    {
        SDlgErrorFile dialog(errors);
        EXPECT_TRUE(dialog.Find<QPushButton>("btn_service")->isHidden());
        // Ends the dialog without running its loop, so only its construction is checked.
        dialog.reject();
    }
    errors.Add(5, QStringLiteral("/in/x.png"));
    SDlgErrorFile dialog(errors);
    int asked = 0;
    bool open = false;
    dialog.SetServiceAction([&] { ++asked; });
    const int code = RunActing(dialog, [&](widgets::SDlgBase& d) {
        Click(d, "btn_service");
        // Read right after the service click, while the dialog must still be open.
        open = d.isVisible();
        Click(d, "btn_ok");
    });
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(open);
    EXPECT_EQ(code, 1);
}

}  // namespace
