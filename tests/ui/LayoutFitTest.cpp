// Every page and dialog at the window's own size, in Chinese and in English, with the program's
// style sheet: each visible text fits its control, no two visible controls laid out side by side
// overlap, and in English no visible text, tooltip or list item holds Chinese characters.
#include "CAdtrError.h"
#include "CBLLMain.h"
#include "CIBLLAnalyBridge.h"
#include "CImgPartMgr.h"
#include "CTextTranslator.h"
#include "CUiRoot.h"
#include "UiTestSeams.h"
#include "DialogTestSupport.h"
#include "GatedFactory.h"
#include "IImgPart.h"
#include "SDlgAnalyProgress.h"
#include "SDlgCmnSet.h"
#include "SDlgErrorFile.h"
#include "SDlgSuccess.h"
#include "SDlgTipChina.h"
#include "SDlgWke.h"
#include "SMsgMain.h"
#include "Text.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolButton>
#include <algorithm>
#include <gtest/gtest.h>

using namespace ui;
using shell::Text;

namespace {

// Formats a widget as its class name followed by its object name in quotes, so each finding points
// at one control; an unnamed widget shows as empty quotes.
QString Name(const QWidget* w)
{
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
}

// Searches the layout tree depth first and recurses into nested layouts, so a widget placed by an
// inner box still counts as laid out by the outer widget. A null layout gives false because the
// loop never runs.
bool InLayout(const QLayout* layout, const QWidget* widget)
{
    for (int i = 0; layout && i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == widget || (item->layout() && InLayout(item->layout(), widget)))
            return true;
    }
    return false;
}

// How wide a text is drawn: the widest of its lines.
int TextWidth(const QFontMetrics& metrics, const QString& text)
{
    // Splitting on the newline means a two-line text is measured by its longer line. An empty text
    // splits into one empty line and so measures 0.
    int widest = 0;
    for (const QString& line : text.split(u'\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

// The room a control gives its text, and the text; an empty text is not checked.
struct TextRoom {
    QString text;
    // Pixels the control offers its text. This is a width, except for a word-wrapped label, where
    // it is the label's height.
    int room = 0;
    // Pixels the text asks for, in the same unit as room. A control is a misfit only when need is
    // greater than room.
    int need = 0;
};

// Tries the control kinds in a fixed order and measures with the first cast that succeeds. Any
// other kind of widget returns an empty TextRoom, which every caller treats as nothing to check.
TextRoom RoomOf(QWidget* w)
{
    const QFontMetrics metrics = w->fontMetrics();
    if (auto* label = qobject_cast<QLabel*>(w)) {
        // Rich text is skipped because its drawn width depends on the markup, not on the plain
        // string the font metrics would measure.
        if (label->text().isEmpty() || Qt::mightBeRichText(label->text()))
            return {};
        // A wrapped label never grows wider than its box, so the check turns to height: the height
        // the label needs at its current width against the height it has.
        if (label->wordWrap())
            return {label->text(), label->height(), label->heightForWidth(label->width())};
        // The margin is taken from both sides and the indent from one. A negative indent is
        // clamped to 0, so margin 3 with indent -1 costs 6 px of the contents width.
        const int margins = 2 * label->margin() + std::max(0, label->indent());
        return {label->text(), label->contentsRect().width() - margins, TextWidth(metrics, label->text())};
    }
    if (auto* box = qobject_cast<QCheckBox*>(w)) {
        // The style's contents rectangle starts after the indicator and its spacing, so the check
        // mark's width is never counted as room for the text.
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        const QRect contents = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
        return {box->text(), contents.width(), TextWidth(metrics, box->text())};
    }
    if (auto* button = qobject_cast<QPushButton*>(w)) {
        if (button->text().isEmpty())
            return {};
        // A button must be at least as wide as the width its style asks for its text.
        return {button->text(), button->width(), button->sizeHint().width()};
    }
    if (auto* button = qobject_cast<QToolButton*>(w)) {
        // Icon-only tool buttons draw no text, so their text is not measured.
        if (button->text().isEmpty() || button->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return {};
        return {button->text(), button->width(), button->sizeHint().width()};
    }
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        // The edit-field sub-control excludes the frame and the drop-down arrow, so room is only
        // the part where the current text is painted.
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        option.frame = combo->hasFrame();
        const QRect field =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        const QString text = combo->currentText();
        // An icon shown with the current item adds its width plus 4 px of spacing to the need; a
        // 16 px icon adds 20 px.
        const int icon = combo->itemIcon(combo->currentIndex()).isNull() ? 0 : combo->iconSize().width() + 4;
        return {text, field.width(), TextWidth(metrics, text) + icon};
    }
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        const QMargins text = edit->textMargins();
        // A framed edit loses the frame width on each side. With frame width 1 and no text
        // margins, a 200 px edit leaves 200 - 2 - 4 = 194 px for its text.
        const int frame = edit->hasFrame() ? 2 * edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
        // Qt keeps 2 pixels on either side of a line edit's text.
        return {edit->text(), edit->width() - frame - text.left() - text.right() - 4, TextWidth(metrics, edit->text())};
    }
    return {};
}

// What does not fit under `top`: texts wider than their control, and laid-out siblings that
// overlap. Each entry names the control and the figures.
QStringList Misfits(QWidget* top)
{
    QStringList found;
    // findChildren returns only descendants, so the top widget is prepended to check its own text
    // and its own layout too.
    QList<QWidget*> widgets = top->findChildren<QWidget*>();
    widgets.prepend(top);
    for (QWidget* w : widgets) {
        // Visibility is judged relative to top, so this works before the window itself is shown.
        // Objects named with the qt_ prefix are Qt's own internal children and are left out.
        if (!w->isVisibleTo(top) || w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        const TextRoom room = RoomOf(w);
        // An entry needs a text to check and a need strictly greater than the room, so an exact
        // fit passes.
        if (!room.text.isEmpty() && room.need > room.room)
            found << QStringLiteral("%1 text \"%2\" needs %3 px, has %4")
                         .arg(Name(w), room.text)
                         .arg(room.need)
                         .arg(room.room);
        // Overlap is only judged among the children of a widget that has a layout, since only a
        // layout keeps its items apart.
        if (!w->layout())
            continue;
        QList<QWidget*> laid;
        for (QObject* child : w->children()) {
            auto* sibling = qobject_cast<QWidget*>(child);
            // Only direct children count, and of those only the ones that are not separate
            // windows, are visible, and are placed by this widget's layout or a layout nested in
            // it. Siblings positioned by hand are never compared.
            if (sibling && !sibling->isWindow() && sibling->isVisibleTo(top) && InLayout(w->layout(), sibling))
                laid << sibling;
        }
        // Each unordered pair is compared once, so 4 laid-out siblings give 6 comparisons.
        // QRect::intersects is false for rectangles that only touch, so adjacent controls with no
        // spacing pass.
        for (qsizetype i = 0; i < laid.size(); ++i)
            for (qsizetype j = i + 1; j < laid.size(); ++j)
                if (laid[i]->geometry().intersects(laid[j]->geometry()))
                    found << QStringLiteral("%1 overlaps %2").arg(Name(laid[i]), Name(laid[j]));
    }
    return found;
}

// Lets pending layout work finish as a paint would: drawing the window delivers the resize
// events Qt holds back for widgets not drawn yet (a layout request may post another).
// Visible texts holding Chinese characters: none may, in English.
QStringList ChineseTexts(QWidget* top)
{
    QStringList found;
    QList<QWidget*> widgets = top->findChildren<QWidget*>();
    widgets.prepend(top);
    for (QWidget* w : widgets) {
        if (!w->isVisibleTo(top))
            continue;
        // Starts from the same text RoomOf would measure, so rich-text labels and controls RoomOf
        // ignores add nothing here.
        QString text = RoomOf(w).text;
        // Every item of a combo box is added, not just the current one, since opening the list
        // shows them all.
        if (auto* combo = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < combo->count(); ++i)
                text += combo->itemText(i);
        // The tooltip and window title are added for every visible widget, whatever its kind.
        text += w->toolTip() + w->windowTitle();
        // The range 0x3000 to 0x9FFF takes in CJK punctuation, such as the ideographic comma and
        // full stop, as well as the unified ideographs. An English text that keeps a Chinese
        // punctuation mark therefore fails too.
        if (std::any_of(text.begin(), text.end(),
                        [](QChar c) { return c.unicode() >= 0x3000 && c.unicode() <= 0x9FFF; }))
            found << QStringLiteral("%1 shows Chinese: %2").arg(Name(w), text);
    }
    return found;
}

void Settle(QWidget& top)
{
    // Three rounds give a layout request posted while one grab runs a chance to be handled in the
    // next. Each round delivers layout requests first, then every other posted event, then renders
    // the window off screen.
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents();
        top.grab();
    }
}

// An analysis standing at file 8 of 20 until it is cancelled.
class StillAnalysis : public engine::IAnalyInterface {
public:
    int GetCount() override { return 20; }
    // Always reports the same path and position 8, so the progress dialog is laid out in one fixed
    // mid-run state.
    int GetCurrent(QString& path) override
    {
        path = QStringLiteral("/home/user/Pictures/IMG_0008.heic");
        return 8;
    }
    int GetSubProgress() override { return 0; }
    // Only stores the callback; nothing runs until Cancel, so the dialog stays in its running
    // state for the whole check.
    void Start(std::function<void()> onDone) override { onDone_ = std::move(onDone); }
    // Calls the stored completion callback; before Start has stored one, nothing happens.
    void Cancel() override
    {
        if (onDone_)
            onDone_();
    }

private:
    std::function<void()> onDone_;
};

// Runs once with "zh" and once with "en". Only the English run installs a translator, and only the
// English run fails on Chinese characters.
class LayoutFitTest : public ::testing::TestWithParam<const char*> {
protected:
    std::unique_ptr<shell::CTextTranslator> english;
    // Read from GetParam while the fixture is constructed, which gtest permits, so SetUp can
    // already test the language.
    QString language = QString::fromLatin1(GetParam());

    void SetUp() override
    {
        // The style sheet is applied to the whole application before any widget is built, since
        // its fonts and padding change every measured width. A missing resource stops the test in
        // SetUp.
        QFile style(QStringLiteral(":/style/norvale.qss"));
        ASSERT_TRUE(style.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromUtf8(style.readAll()));
        if (language == QLatin1String("en")) {
            english = std::make_unique<shell::CTextTranslator>();
            // An English run with no translator loaded would only recheck the Chinese texts, so
            // the load is asserted.
            ASSERT_TRUE(english->load(QStringLiteral(":/i18n/norvale_en.qm")));
            QCoreApplication::installTranslator(english.get());
        }
    }

    // Undoes both global changes so the next run starts from plain Qt. The translator is removed
    // here, before the unique_ptr frees it when the fixture is destroyed.
    void TearDown() override
    {
        if (english)
            QCoreApplication::removeTranslator(english.get());
        qApp->setStyleSheet(QString());
    }

    // All findings for one screen go into a single expectation, so one failure lists every misfit
    // at once, headed by the screen's name and the language.
    void ExpectFits(QWidget& top, const QString& what)
    {
        Settle(top);
        QStringList misfits = Misfits(&top);
        if (language == QLatin1String("en"))
            misfits += ChineseTexts(&top);
        EXPECT_TRUE(misfits.isEmpty()) << what.toStdString() << " (" << language.toStdString() << "):\n  "
                                       << misfits.join(QStringLiteral("\n  ")).toStdString();
    }
};

TEST_P(LayoutFitTest, BothPagesAtTheWindowsSize)
{
    QTemporaryDir tmp;
    // Points the program's common data folder into the temporary directory, so building the root
    // touches no real settings.
    qputenv("NORVALE_COMMON_APPDATA", tmp.filePath(QStringLiteral("common")).toUtf8());
    GatedFactory factory;
    CUiRoot root(factory, TestSeams());
    root.Build();
    SMsgMain& window = root.Window();
    window.resize(1014, 664);
    window.show();
    // Asserts that the window really took 1014 by 664; a larger minimum size would otherwise have
    // the test measure a different layout.
    ASSERT_EQ(window.size(), QSize(1014, 664));
    ExpectFits(window, QStringLiteral("home page"));

    engine::CBLLMain& engine = root.Engine();
    // Three rows, one with a long file name, give the conversion page's list something to lay out
    // at the window's width.
    for (const char* name : {"IMG_0001.heic", "a rather long file name of a holiday picture.png", "c.tif"}) {
        auto item = std::make_shared<engine::CIImage>(tmp.filePath(QString::fromLatin1(name)));
        item->fileName = QString::fromLatin1(name);
        item->sizeText = QStringLiteral("1.20MB");
        item->dimText = QStringLiteral("4032*3024");
        engine.Files().SetRow(item);
    }
    engine.RefreshPage();
    // Refreshing with rows listed is expected to land on page 1. The assert stops the test before
    // measuring any other page.
    ASSERT_EQ(root.Pages().CurrentNumber(), 1);
    // Each size mode shows its own fields; the batch button's both texts.
    for (int mode = 0; mode < 5; ++mode) {
        // Casting 0 to 4 to ResizeMode visits each size mode in turn. Refresh follows each change,
        // so the page shows that mode's fields before it is measured.
        engine.Param().resizeMode = engine::ResizeMode(mode);
        root.Pages().Current()->Refresh();
        ExpectFits(window, QStringLiteral("conversion page, size mode %1").arg(mode));
    }
    // The running state is checked once and switched back off, so the last check sees the idle
    // page again.
    root.Pages().Current()->SetRunning(true);
    ExpectFits(window, QStringLiteral("conversion page, running"));
    root.Pages().Current()->SetRunning(false);
    // Where a compositor runs, a 7-pixel shadow takes from the same 1014 x 664.
    window.setContentsMargins(7, 7, 7, 7);
    // Margins of 7 on every side leave 1000 by 650 inside the 1014 by 664 window, and Fit mode is
    // measured in that smaller space.
    engine.Param().resizeMode = engine::ResizeMode::Fit;
    root.Pages().Current()->Refresh();
    ExpectFits(window, QStringLiteral("conversion page inside the shadow"));
}

TEST_P(LayoutFitTest, EveryDialog)
{
    // Each dialog is checked while its own modal loop runs, as the user sees it.
    const auto check = [this](widgets::SDlgBase& dialog, const char* what) {
        // RunActing calls the lambda from inside the dialog's own loop. ExpectFits measures the
        // dialog while it is up, and done with kCodeClosed ends the loop so the next block can
        // build its dialog.
        RunActing(dialog, [&](widgets::SDlgBase& d) {
            ExpectFits(d, QString::fromLatin1(what));
            d.done(widgets::kCodeClosed);
        });
    };
    {
        SDlgTipChina tip(Text::tr("提示"), Text::tr("是否从列表中移除该文件？"), QString(), QString(), Text::tr("确定"),
                         Text::tr("取消"));
        check(tip, "tip");
    }
    {
        SDlgTipChina busy(Text::tr("提示"), Text::tr("确定"), QString());
        // The message is split on its newline and each part is added as its own line, so each line
        // is measured alone.
        for (const QString& line : Text::tr("正在执行转换操作中！\n请在转换完成后再执行此操作。").split(u'\n'))
            busy.AddLine(line);  // as the engine shows it
        check(busy, "busy tip");
    }
    // The other tips the program shows: closing, the update offer, an incomplete installation,
    // no network.
    {
        SDlgTipChina close(Text::tr("提示"), Text::tr("是否关闭客户端?"), QString(), QString(), Text::tr("确定"),
                           Text::tr("取消"));
        check(close, "close confirmation");
    }
    {
        SDlgTipChina update(Text::tr("提示"), Text::tr("更新"), Text::tr("取消"));
        update.AddLine(Text::tr("检测到新版本，是否关闭软件并更新？"));
        check(update, "update offer");
    }
    {
        // The title is a literal, not passed through Text::tr, so it reads the same in both
        // languages.
        SDlgTipChina incomplete(QStringLiteral("Norvale"), Text::tr("检测到程序不完整，请重新下载安装！"), QString(),
                                QString(), Text::tr("下载软件"), Text::tr("取消"));
        check(incomplete, "incomplete installation");
    }
    {
        SDlgTipChina offline(Text::tr("错误"), Text::tr("网络异常，请检测网络连接情况。"), QString(), QString(),
                             Text::tr("确认"), QString());
        check(offline, "no network");
    }
    {
        SDlgWke about(SDlgWke::kModeAbout, QStringLiteral("Norvale"), QString());
        check(about, "about page");
    }
    {
        // The analysis is declared before the dialog that is given it, so it is destroyed after
        // the dialog when the block ends.
        StillAnalysis analysis;
        SDlgAnalyProgress progress(analysis);
        check(progress, "analysis");
    }
    {
        engine::CImgParam settings;
        SDlgCmnSet set(settings);
        set.SetHardwareThreads(8);
        check(set, "settings");
    }
    {
        SDlgSuccess success;
        check(success, "success");
    }
    {
        engine::CAdtrError errors;
        errors.Add(0, QStringLiteral("/home/user/Pictures/notes.txt"));
        errors.Add(1, QStringLiteral("/home/user/Pictures/IMG_0001.jpg"));
        // Three entries with codes 0, 1 and 2; the last carries a translated reason with the
        // format name filled in for %1.
        errors.Add(2, QStringLiteral("/home/user/Pictures/broken.png"),
                   Text::tr("文件已损坏，或不是其扩展名所示的 %1 格式").arg(QStringLiteral("PNG")));
        SDlgErrorFile importErrors(errors);
        // The action does nothing, since no button is clicked during the check.
        importErrors.SetServiceAction([] {});
        check(importErrors, "import errors");
    }
    {
        engine::CAdtrError errors;
        // The same dialog class in conversion mode, with a success count of 3 and one failure with
        // code 5.
        errors.SetMode(engine::CAdtrError::kConversionMode);
        errors.SetSuccessCount(3);
        errors.Add(5, QStringLiteral("/home/user/Pictures/a.heic"), Text::tr("内存或磁盘空间不足"));
        SDlgErrorFile convertErrors(errors);
        check(convertErrors, "conversion errors");
    }
}

// Instantiates every TEST_P above twice, and each code reaches the fixture through GetParam.
INSTANTIATE_TEST_SUITE_P(Languages, LayoutFitTest, ::testing::Values("zh", "en"));

}  // namespace
