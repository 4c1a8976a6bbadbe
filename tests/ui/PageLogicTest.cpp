// The pages' plain logic as tables: search filter, row looks per state, name shortening,
// number parsing and clamping, overall progress, dropped paths.
#include "CFileDropTarget.h"
#include "CIImage.h"
#include "CImgConvertUI.h"
#include "RowLook.h"
#include "ResizeChoice.h"
#include "SCtrlEditEx.h"
#include "SListSearch.h"

#include <QMimeData>
#include <QUrl>
#include <gtest/gtest.h>

using namespace ui;

// Filter returns the indices of matching items in list order. Matching is by substring, not
// prefix: "jp" finds "AJPX" at index 5. An empty search matches all six items. With matchCase set,
// lower-case "jp" matches nothing, because every item is upper case.
TEST(SearchFilter, MatchesSubstringsIgnoringCaseUnlessAsked)
{
    const QStringList items{"JPG", "JPEG", "PNG", "JP2", "WEBP", "AJPX"};
    struct Case {
        const char* search;
        bool matchCase;
        std::vector<int> expected;
    } cases[] = {
        {"", false, {0, 1, 2, 3, 4, 5}},
        {"jp", false, {0, 1, 3, 5}},
        {"JP", true, {0, 1, 3, 5}},
        {"jp", true, {}},
        {"eg", false, {1}},
        {"p2", false, {3}},
        {"xyz", false, {}},
    };
    // The search text and the case flag are streamed after the check so that a failing row names
    // its case.
    for (const Case& c : cases)
        EXPECT_EQ(widgets::SListSearch::Filter(items, QString::fromUtf8(c.search), c.matchCase), c.expected)
            << c.search << " case " << c.matchCase;
}

// DescribeRow turns a state, a progress value, a failure text and a stop request into what the row
// shows. A negative progress while converting shows as 0%. A stop request during conversion shows
// the cancelling text, an empty bar and a disabled Stop button, the same as the cancelling state.
// Failed and finished rows ignore the stop flag and keep a full bar, which is red only when the
// row failed.
TEST(RowLook, EachStateAsTheListShowsIt)
{
    struct Case {
        int state;
        int progress;
        bool stop;
        const char* text;
        int bar;
        bool red;
        RowAction action;
        const char* tip;
        bool enabled;
        RowMark mark;
        const char* markTip;
    } cases[] = {
        {engine::kItemWaiting, 0, false, "0%", 0, false, RowAction::Start, "开始转换", true, RowMark::None, ""},
        {engine::kItemConverting, 37, false, "37%", 37, false, RowAction::Stop, "终止转换", true, RowMark::None, ""},
        {engine::kItemConverting, -1, false, "0%", 0, false, RowAction::Stop, "终止转换", true, RowMark::None, ""},
        {engine::kItemConverting, 37, true, "正在取消", 0, false, RowAction::Stop, "终止转换", false, RowMark::None,
         ""},
        {engine::kItemCancelling, 60, false, "正在取消", 0, false, RowAction::Stop, "终止转换", false, RowMark::None,
         ""},
        {engine::kItemFailed, 40, false, "转换失败", 100, true, RowAction::Retry, "重新转换", true, RowMark::Failed,
         "bad header"},
        {engine::kItemFailed, 40, true, "转换失败", 100, true, RowAction::Retry, "重新转换", true, RowMark::Failed,
         "bad header"},
        {engine::kItemSucceeded, 100, false, "转换成功", 100, false, RowAction::Retry, "重新转换", true,
         RowMark::Succeeded, ""},
        {engine::kItemSkipped, 0, false, "已跳过", 100, false, RowAction::Retry, "重新转换", true, RowMark::None, ""},
        {engine::kItemWaiting, 0, true, "0%", 0, false, RowAction::Start, "开始转换", true, RowMark::None, ""},
    };
    for (const Case& c : cases) {
        // Every row is given the same failure text, but only the failed rows expect it back as
        // markTip, so every other state must leave the tip empty.
        const RowLook look = DescribeRow(c.state, c.progress, QStringLiteral("bad header"), c.stop);
        SCOPED_TRACE(testing::Message() << "state " << c.state << " stop " << c.stop);
        EXPECT_EQ(look.text, QString::fromUtf8(c.text));
        EXPECT_EQ(look.progress, c.bar);
        EXPECT_EQ(look.failedBar, c.red);
        EXPECT_EQ(look.action, c.action);
        EXPECT_EQ(look.actionTip, QString::fromUtf8(c.tip));
        EXPECT_EQ(look.actionEnabled, c.enabled);
        EXPECT_EQ(look.mark, c.mark);
        EXPECT_EQ(look.markTip, QString::fromUtf8(c.markTip));
    }
}

// ShortenName keeps the extension from the first dot and cuts the stem before it. By the cases, a
// name with a dot has 72 pixels less than the cell to use, while a name without one may use the
// whole cell. In a 200-pixel cell, "archive.tar.gz" gets 128 pixels: "a... .tar.gz" is 120, and
// one more stem letter would make 130. When even one letter with the ellipsis does not fit, the
// result is an empty string.
TEST(RowLook, LongNamesKeepTheirExtension)
{
    // Ten pixels a character, so widths read as lengths.
    const auto measure = [](const QString& s) { return int(s.size()) * 10; };
    struct Case {
        const char* name;
        int cell;
        const char* shown;
    } cases[] = {
        {"short.png", 172, "short.png"},                                // 90 fits 172 - 72
        {"IMG_20240101_long_title.heic", 272, "IMG_2024010... .heic"},  // 200 available: 20 characters
        {"IMG_20240101_long_title.heic", 170, ""},                      // "I... .heic" is 100 > 98
        {"archive.tar.gz", 200, "a... .tar.gz"},                        // split at the first dot
        {"no_extension_at_all", 150, "no_extension..."},                // no dot: whole cell, 15 characters
        {"no_extension_at_all", 30, ""},
        {"exact.jpg", 162, "exact.jpg"},  // 90 == 162 - 72
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShortenName(QString::fromUtf8(c.name), measure, c.cell), QString::fromUtf8(c.shown))
            << c.name << " in " << c.cell;
}

// DecimalValue reads the text as decimal and gives 0 for empty or non-digit text; "007" is 7, not
// octal. ClampTo then raises 0 to 1 and lowers 250 to 200 for resolution or to 100 for quality.
TEST(NumberEdits, ParseAndClamp)
{
    struct Case {
        const char* text;
        int value;
        int resolution;  // clamped to 1..200
        int quality;     // clamped to 1..100
    } cases[] = {
        {"0", 0, 1, 1}, {"", 0, 1, 1},          {"abc", 0, 1, 1},       {"250", 250, 200, 100},
        {"1", 1, 1, 1}, {"100", 100, 100, 100}, {"150", 150, 150, 100}, {"007", 7, 7, 7},
    };
    for (const Case& c : cases) {
        const int value = widgets::SCtrlEditEx::DecimalValue(QString::fromUtf8(c.text));
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(ClampTo(value, 1, 200), c.resolution) << c.text;
        EXPECT_EQ(ClampTo(value, 1, 100), c.quality) << c.text;
    }
}

TEST(BatchTiming, ElapsedAndTheRestEstimated)
{
    struct Case {
        qint64 ms;
        int hundredths;
        bool running;
        const char* text;
    } cases[] = {
        {0, 0, true, "已用时 0:00"},
        {2500, 5000, true, "已用时 0:02"},  // too early to guess
        {10000, 50, true, "已用时 0:10"},   // under 1 %: no guess yet
        {10000, 2500, true, "已用时 0:10，预计剩余 0:30"},
        {65000, 3333, true, "已用时 1:05，预计剩余 2:11"},
        {3723000, 9999, true, "已用时 1:02:03，预计剩余 0:01"},
        {3723000, 10000, true, "已用时 1:02:03"},
        {195000, 10000, false, "用时 3:15"},
        {195000, 0, false, "用时 3:15"},  // stopped at once: still how long it ran
    };
    for (const Case& c : cases)
        EXPECT_EQ(CImgConvertUI::TimingText(c.ms, c.hundredths, c.running), QString::fromUtf8(c.text))
            << c.ms << " " << c.hundredths;
}

// Only local-file URLs are kept, in their order, and the https URL is dropped. The space in "a
// b.png" comes back unescaped. Plain text and a null pointer both give an empty list.
TEST(DropTarget, TakesOnlyLocalFilesOfAUriList)
{
    QMimeData files;
    files.setUrls(
        {QUrl::fromLocalFile("/tmp/a b.png"), QUrl("https://example.org/x.png"), QUrl::fromLocalFile("/tmp/dir")});
    EXPECT_EQ(widgets::CFileDropTarget::LocalPaths(&files), (QStringList{"/tmp/a b.png", "/tmp/dir"}));
    QMimeData text;
    text.setText("/tmp/a.png");
    EXPECT_TRUE(widgets::CFileDropTarget::LocalPaths(&text).isEmpty());
    EXPECT_TRUE(widgets::CFileDropTarget::LocalPaths(nullptr).isEmpty());
}

// ResizeFieldsFor tells the page how many number fields a mode shows and which stored sizes fill
// them. SetResizeField writes a field back into the member that the mode ties it to. Percent mode
// has no size fields, so both edits leave 11, 22 and 33 as they are. Single-field modes ignore
// field 1: Width mode keeps height 33.
TEST(ResizeChoice, EachModeShowsAndEditsItsOwnSettings)
{
    using engine::ResizeMode;
    struct Case {
        ResizeMode mode;
        bool percent;
        int count, first, second;
        int longSide, width, height;  // after typing 5000 into field 0 and 0 into field 1
    };
    const Case cases[] = {
        {ResizeMode::Percent, true, 0, 0, 0, 11, 22, 33},   {ResizeMode::LongSide, false, 1, 11, 0, 5000, 22, 33},
        {ResizeMode::Fit, false, 2, 22, 33, 11, 5000, 1},  // 0 is not a size: 1
        {ResizeMode::Width, false, 1, 22, 0, 11, 5000, 33}, {ResizeMode::Height, false, 1, 33, 0, 11, 22, 5000},
    };
    // Five names, one for each mode in the table.
    ASSERT_EQ(ResizeModeNames().size(), 5);
    for (const Case& c : cases) {
        engine::CImgParam param;
        param.resizeMode = c.mode;
        param.resizeLongSide = 11;
        param.resizeWidth = 22;
        param.resizeHeight = 33;
        const ResizeFields fields = ResizeFieldsFor(param);
        EXPECT_EQ(fields.percent, c.percent) << int(c.mode);
        EXPECT_EQ(fields.count, c.count) << int(c.mode);
        EXPECT_EQ(fields.first, c.first) << int(c.mode);
        EXPECT_EQ(fields.second, c.second) << int(c.mode);
        // The same two edits are made in every mode. The last three columns of each case show
        // where they land; in Fit mode the 0 becomes 1.
        SetResizeField(param, 0, 5000);
        SetResizeField(param, 1, 0);
        EXPECT_EQ(param.resizeLongSide, c.longSide) << int(c.mode);
        EXPECT_EQ(param.resizeWidth, c.width) << int(c.mode);
        EXPECT_EQ(param.resizeHeight, c.height) << int(c.mode);
        // Editing size fields never touches resolution, which stays at 100 in every mode.
        EXPECT_EQ(param.resolution, 100);
    }
}
