// The main window around the engine: the busy overlay's counting, the close protocol, the
// caption buttons, the settings command, the edit boxes' context menus and the files named on
// the command line.
#include "CEngineBridge.h"
#include "CImgPartMgr.h"
#include "CUiRoot.h"
#include "UiTestSeams.h"
#include "EventLoop.h"
#include "GatedFactory.h"
#include "SCtrlPart.h"
#include "SDlgBase.h"
#include "SDlgMoDal.h"
#include "CIBLLAnalyBridge.h"
#include "SDlgAnalyProgress.h"
#include "SDlgTipChina.h"
#include "SMsgMain.h"
#include "StartUp.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QEvent>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QUrl>
#include <QDir>
#include <gtest/gtest.h>

using namespace ui;

namespace {

// Counts the times a widget was shown: the overlay may come and go within one turn of the loop.
class ShowCounter : public QObject {
public:
    // Installs itself as an event filter on the widget, so it sees the widget's events before the
    // widget does.
    explicit ShowCounter(QWidget* widget) { widget->installEventFilter(this); }
    int shown = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // ShowToParent arrives each time the widget is shown, even if it is hidden again before
        // the loop returns. Returning false passes every event on unchanged.
        if (event->type() == QEvent::ShowToParent)
            ++shown;
        return false;
    }
};

// Builds the whole CUiRoot on a temporary data folder and replaces every modal dialog with a hook.
// The hook counts each question in asked and answers with answer, so closes and tips run without a
// user.
class MainWindowTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    GatedFactory factory;
    std::unique_ptr<CUiRoot> root;
    int asked = 0;
    // Defaults to kCodeOk, so dialogs are confirmed unless a test sets another answer.
    int answer = widgets::kCodeOk;

    void SetUp() override
    {
        qputenv("NORVALE_COMMON_APPDATA", tmp.filePath(QStringLiteral("common")).toUtf8());
        root = std::make_unique<CUiRoot>(factory, TestSeams());
        root->Build();
        // The hook is static on SDlgBase and captures this, so TearDown must clear it before the
        // fixture is gone.
        widgets::SDlgBase::SetModalHook([this](widgets::SDlgBase&) {
            ++asked;
            return answer;
        });
    }

    void TearDown() override
    {
        // Order matters here. The gate is opened before the wait, because a read held at the gate
        // would keep the engine working and the wait could not end; the root is destroyed only
        // after the engine reports no work.
        widgets::SDlgBase::SetModalHook(nullptr);
        factory.readsOpen = true;
        if (root)
            PumpUntil([this] { return !root->Engine().IsWorking(); });
        root.reset();
    }

    SMsgMain& Window() { return root->Window(); }
    // Visibility is taken relative to the window, so the result does not depend on the window
    // itself being shown.
    bool OverlayShown() { return Window().Overlay()->isVisibleTo(&Window()); }
};

TEST_F(MainWindowTest, TheOverlayShowsOnTheFirstRequestAndHidesOnTheLastRelease)
{
    // +1 show request, -1 hide request; then the count and whether the overlay is up.
    struct Case {
        std::vector<int> requests;
        int count;
        bool shown;
    };
    // Example: {-1, +1} gives 0 and hidden. The release with no request drives the count to -1,
    // and the next request only brings it back to 0; the overlay is up only while the count is
    // above zero.
    const std::vector<Case> cases = {
        {{+1}, 1, true},   {{+1, +1}, 2, true},  {{+1, +1, -1}, 1, true}, {{+1, +1, -1, -1}, 0, false},
        {{-1}, -1, false}, {{-1, +1}, 0, false}, {{-1, +1, +1}, 1, true},
    };
    for (const Case& c : cases) {
        // The count keeps its value and sign between cases, so each case first brings it back to
        // exactly 0 with releases or requests.
        while (Window().BusyCount() > 0)
            Window().HideBusy();
        while (Window().BusyCount() < 0)
            Window().ShowBusy();
        for (int request : c.requests)
            request > 0 ? Window().ShowBusy() : Window().HideBusy();
        EXPECT_EQ(Window().BusyCount(), c.count);
        EXPECT_EQ(OverlayShown(), c.shown) << "after " << c.requests.size() << " requests";
    }
}

TEST_F(MainWindowTest, ClosingWhileIdleAsksOnceAndSavesTheSettings)
{
    // The spy counts destroyRequested; a close that goes through emits it once.
    QSignalSpy destroyed(&root->Bridge(), &CEngineBridge::destroyRequested);
    answer = widgets::kCodeCancel;
    Window().RequestClose();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(destroyed.count(), 0) << "a declined confirmation leaves the window open";

    answer = widgets::kCodeOk;
    // A changed quality gives the confirmed close a setting to save.
    root->Engine().Param().quality = 42;
    Window().RequestClose();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(destroyed.count(), 1);
    // The path lies under the common folder set in SetUp, so a non-empty file there was written by
    // this test's confirmed close.
    EXPECT_TRUE(QFileInfo(tmp.filePath(QStringLiteral("common/NorvaleConv/module-image/config_img.ini"))).size() > 0);
}

TEST_F(MainWindowTest, ClosingDuringABatchCoversTheWindowUntilThePoolIsEmptyAndAsksOnce)
{
    engine::ModuleConverterFactory().Start(tmp.filePath(QStringLiteral("images")));
    const QString source = tmp.filePath(QStringLiteral("a.png"));
    // An 8 by 8 image saved as PNG gives the batch one real source file.
    QImage(8, 8, QImage::Format_RGB32).save(source);
    engine::CBLLMain& engine = root->Engine();
    engine.Files().SetRow(std::make_shared<engine::CIImage>(source));
    engine.Param().outType = engine::OutputMode::Folder;
    engine.Param().dir = tmp.filePath(QStringLiteral("out"));
    engine.Param().createSubFolder = false;
    engine.RefreshPage();  // as an import ends: page 1, and the pools report to the window
    // With the gate closed, the batch's read is held. The pump waits until exactly one read waits
    // at the gate, so one file is running when the close is asked for.
    factory.readsOpen = false;
    engine.StartStopBatch();
    ASSERT_TRUE(PumpUntil([&] { return factory.readsWaiting == 1; }));

    QSignalSpy destroyed(&root->Bridge(), &CEngineBridge::destroyRequested);
    // Attached before the close, so every time the overlay is shown while the window waits is
    // counted, even if it is hidden again within the same turn.
    ShowCounter overlay(Window().Overlay());
    Window().RequestClose();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(destroyed.count(), 0) << "the window waits for the running file";

    // The cancelled read returns (at once, or once the gate opens); the pool empties.
    factory.readsOpen = true;
    // Once the held read returns and the pool empties, the window finishes the close it put off
    // and emits destroyRequested.
    ASSERT_TRUE(PumpUntil([&] { return destroyed.count() > 0; }));
    EXPECT_EQ(overlay.shown, 1) << "the window was covered while it waited";
    EXPECT_EQ(asked, 1) << "the second close does not ask again";
    EXPECT_FALSE(OverlayShown());
    EXPECT_EQ(Window().BusyCount(), 0);
}

TEST_F(MainWindowTest, MaximisingAndRestoringSwapTheCaptionButtons)
{
    Window().show();
    auto* max = Window().Find<QPushButton>("btn_max");
    auto* restore = Window().Find<QPushButton>("btn_restore");
    ASSERT_TRUE(max && restore);
    // The order true, false, true checks both directions and that maximising again after a restore
    // swaps the buttons back.
    for (bool maximised : {true, false, true}) {
        maximised ? Window().showMaximized() : Window().showNormal();
        EXPECT_EQ(restore->isVisibleTo(&Window()), maximised);
        EXPECT_EQ(max->isVisibleTo(&Window()), !maximised);
    }
}

TEST_F(MainWindowTest, TheSettingsCommandRefreshesThePageOnlyWhenConfirmed)
{
    // A page that only counts Refresh calls, so the test sees whether the settings command
    // refreshed it.
    struct CountingPage : IImgPart {
        using IImgPart::IImgPart;
        int refreshed = 0;
        void Refresh() override { ++refreshed; }
    };
    // The page gets its own part in the window's stack, is registered as page 9 and made current,
    // so the command acts on it.
    auto* part = new widgets::SCtrlPart(Window().Tabs());
    Window().Tabs()->addWidget(part);
    auto page = std::make_unique<CountingPage>(part);
    CountingPage* counting = page.get();
    root->Pages().AddPage(9, std::move(page));
    root->Pages().SwitchPage(9);

    int dialogAnswer = widgets::kCodeCancel;
    int shown = 0;
    // The settings dialog is replaced by a function that counts calls and returns dialogAnswer,
    // read by reference, so the second command sees kCodeOk.
    Window().SetSettingsDialog([&] {
        ++shown;
        return dialogAnswer;
    });
    // The command is posted, so it is handled later in the event loop; the pump waits for the
    // dialog before the refresh count is checked.
    root->Bridge().PostCommand(SMsgMain::kSettingsCommand);
    ASSERT_TRUE(PumpUntil([&] { return shown == 1; }));
    EXPECT_EQ(counting->refreshed, 0);
    dialogAnswer = widgets::kCodeOk;
    root->Bridge().PostCommand(SMsgMain::kSettingsCommand);
    // Only the confirmed dialog leads to a refresh, so the count reaches 1 now, after staying 0
    // for the cancelled one.
    ASSERT_TRUE(PumpUntil([&] { return counting->refreshed == 1; }));
}

TEST_F(MainWindowTest, EditBoxesShowNoContextMenu)
{
    struct Edit : QLineEdit {
        using QLineEdit::QLineEdit;
        int menus = 0;
        // Counts each context menu event that reaches the edit itself.
        void contextMenuEvent(QContextMenuEvent*) override { ++menus; }
    };
    auto* edit = new Edit(Window().Find<QWidget>("part_home"));  // added after start-up, as pages do
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(1, 1), edit->mapToGlobal(QPoint(1, 1)));
    // sendEvent delivers at once and through any event filters on the edit or the application.
    // menus stays 0 only if one of them stopped the event.
    QCoreApplication::sendEvent(edit, &event);
    EXPECT_EQ(edit->menus, 0);
}

// Every caption button is reached by Tab and has a name for screen readers, in the interface's
// language; so have the bottom strip's buttons.
TEST_F(MainWindowTest, CaptionButtonsAreReachedByTabAndNamed)
{
    Window().show();
    for (const char* name : {"btn_menu", "btn_min", "btn_max", "btn_restore", "btn_close"}) {
        auto* button = Window().Find<QPushButton>(name);
        ASSERT_NE(button, nullptr) << name;
        // The policy is tested by its TabFocus bit, so StrongFocus, which includes it, passes too.
        EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus) << name;
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(spoken, nullptr);
        // The spoken name must be non-empty and equal to the tooltip, so both follow the same
        // translation.
        EXPECT_FALSE(spoken->text(QAccessible::Name).isEmpty()) << name;
        EXPECT_EQ(spoken->text(QAccessible::Name), button->toolTip()) << name;
    }
    for (QPushButton* button : Window().Find<QWidget>("part_bottom")->findChildren<QPushButton*>())
        EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus) << button->objectName().toStdString();
    // Tab from the menu button moves on along the caption.
    auto* menu = Window().Find<QPushButton>("btn_menu");
    // Walks the focus chain past widgets that take no Tab focus or are hidden. The first real stop
    // after the menu button must be the minimise button, and a null next fails the check.
    QWidget* next = menu->nextInFocusChain();
    while (next && !(next->focusPolicy() & Qt::TabFocus && next->isVisibleTo(&Window())))
        next = next->nextInFocusChain();
    EXPECT_EQ(next, Window().Find<QPushButton>("btn_min"));
}

// Paths on the command line are taken from the folder the program was started in; the ones that
// do not exist are named together in one tip, before the others are listed.
TEST_F(MainWindowTest, CommandLineFilesAreFoundWhereTheProgramStartedAndMissingOnesNamedOnce)
{
    const QString pictures = tmp.filePath(QStringLiteral("pictures"));
    QDir().mkpath(pictures + QStringLiteral("/sub"));
    QImage(8, 8, QImage::Format_RGB32).save(pictures + QStringLiteral("/a.png"));
    const QString b = pictures + QStringLiteral("/b c.png");
    QImage(8, 8, QImage::Format_RGB32).save(b);
    // Mixes a plain relative name, a relative folder with ./ and a trailing slash, a missing name,
    // and a file URL whose path has a space. Also a path that goes up and back into pictures, an
    // empty string, and an absolute path that does not exist.
    const QStringList arguments = {QStringLiteral("a.png"),
                                   QStringLiteral("./sub/"),
                                   QStringLiteral("missing.png"),
                                   QUrl::fromLocalFile(b).toString(),
                                   QStringLiteral("../pictures/a.png"),
                                   QString(),
                                   tmp.filePath(QStringLiteral("gone"))};
    // Worked: ./sub/ comes back as pictures/sub, and the URL as its plain path. ../pictures/a.png
    // resolves to a.png again and is kept as a second entry; the empty argument is in neither
    // list.
    const CommandLineFiles files = ResolveCommandLineFiles(arguments, pictures);
    EXPECT_EQ(files.existing,
              (QStringList{pictures + QStringLiteral("/a.png"), pictures + QStringLiteral("/sub"), b,
                           pictures + QStringLiteral("/a.png")}));
    // Missing entries keep the form they were given in: the relative name stays relative and the
    // absolute one stays absolute.
    EXPECT_EQ(files.missing, (QStringList{QStringLiteral("missing.png"), tmp.filePath(QStringLiteral("gone"))}));

    QStringList lines;
    int analysed = -1;
    // Collects the lines of every tip and, from the analysis dialog, the number of files it
    // analyses; every dialog is answered with kCodeOk.
    widgets::SDlgBase::SetModalHook([&](widgets::SDlgBase& dialog) {
        ++asked;
        if (auto* tip = qobject_cast<SDlgTipChina*>(&dialog))
            lines += tip->Lines();
        if (auto* analysis = qobject_cast<SDlgAnalyProgress*>(&dialog)) {
            analysed = analysis->Analysis().GetCount();
        }
        return int(widgets::kCodeOk);
    });
    // The single question asked at once is the tip naming both missing entries; the analysis only
    // comes later in the loop.
    root->OpenCommandLineFiles({pictures + QStringLiteral("/a.png")}, files.missing);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(lines.contains(QStringLiteral("missing.png"))) << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines.contains(tmp.filePath(QStringLiteral("gone"))));
    ASSERT_TRUE(PumpUntil([&] { return analysed >= 0; }));  // the walk over, the analysis shown
    EXPECT_EQ(analysed, 1);
    // Every row listed afterwards is the one existing file.
    for (const engine::ImagePtr& item : root->Engine().Files().Rows())
        EXPECT_EQ(item->path, pictures + QStringLiteral("/a.png"));
}

TEST(MissingFilesText, NamesAFewAndCountsTheRest)
{
    QStringList seven;
    for (int i = 1; i <= 7; ++i)
        seven.append(QStringLiteral("/p/%1.png").arg(i));
    // One missing file gives two lines: the header and the name.
    const QStringList one = MissingFilesText({QStringLiteral("x.png")}).split(u'\n');
    EXPECT_EQ(one, (QStringList{QStringLiteral("找不到以下文件或文件夹："), QStringLiteral("x.png")}));
    // Seven names give 7 lines: the header, names 1 to 5, and a last line counting the remaining
    // 2, so at most five names are listed.
    const QStringList many = MissingFilesText(seven).split(u'\n');
    ASSERT_EQ(many.size(), 7);
    EXPECT_EQ(many[5], QStringLiteral("/p/5.png"));
    EXPECT_EQ(many[6], QStringLiteral("以及其他2个"));
}

}  // namespace
