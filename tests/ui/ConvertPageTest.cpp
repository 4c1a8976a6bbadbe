// The conversion page on the offscreen platform: its number boxes, buttons, combo boxes, the
// file list model and row buttons, and its drop target, over a real engine.
#include "CEngineBridge.h"
#include "CIAdapterList.h"
#include "CImgConvertMsg.h"
#include "CRowActionBar.h"
#include "EventLoop.h"
#include "GatedFactory.h"
#include "SComboBoxEx.h"
#include "SComboSearch.h"
#include "SCtrlEditEx.h"
#include "SCtrlPart.h"
#include "CIBLLAnalyBridge.h"
#include "SDlgAnalyProgress.h"
#include "SDlgTipChina.h"
#include "SListSearch.h"
#include "SMCListViewEx.h"
#include "ScriptedUi.h"
#include "SampleFolders.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QMenu>
#include <QTest>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace ui;

namespace {

const QString kSample = QString::fromStdString(norvale::test::CorpusFile("png/rgba.png"));

// What Qt's model checker found wrong with the list model, in every test of this file.
QStringList modelFailures;
// The handler replaced in SetUp and put back in TearDown; messages the recorder does not keep go
// on to it.
QtMessageHandler previousHandler = nullptr;

void RecordModelFailures(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Only non-debug messages of the qt.modeltest category are kept; everything else goes to the
    // previous handler, if one was installed.
    if (context.category && QByteArray(context.category) == "qt.modeltest" && type != QtDebugMsg)
        modelFailures.append(message);
    else if (previousHandler)
        previousHandler(type, context, message);
}

class ConvertPageTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    GatedFactory factory;
    FakeDisks disks;
    CEngineBridge bridge;
    std::unique_ptr<engine::CBLLMain> engine;
    QWidget host;
    // Parented to host, so host deletes it; the fixture holds it only by raw pointer.
    widgets::SCtrlPart* part = new widgets::SCtrlPart(&host);
    std::unique_ptr<CImgConvertMsg> page;
    std::unique_ptr<QAbstractItemModelTester> tester;
    QStringList tipLines;  // every tip dialog's lines, in order
    // What every modal dialog answers; tests switch it between OK and Cancel.
    int answer = widgets::kCodeOk;

    void SetUp() override
    {
        qputenv("NORVALE_COMMON_APPDATA", tmp.filePath(QStringLiteral("appdata")).toUtf8());
        // Reports 2^40 bytes (1 TiB) free at the root.
        disks.free[QStringLiteral("/")] = 1ull << 40;
        engine = std::make_unique<engine::CBLLMain>(bridge, factory, disks, QString());
        bridge.SetEngine(engine.get());
        // Dialogs from the bridge are shown over host.
        bridge.SetDialogOwner(&host);
        (new QVBoxLayout(&host))->addWidget(part);
        page = std::make_unique<CImgConvertMsg>(part, bridge);
        page->SetSettings(&engine->Param());
        // Settings are given before OnInit and the rows after it, the order the page is built in
        // here.
        page->OnInit();
        page->SetRows(engine->Files());
        modelFailures.clear();
        // Installed before the tester is made, so what it finds while checking the fresh model is
        // kept too.
        previousHandler = qInstallMessageHandler(RecordModelFailures);
        tester = std::make_unique<QAbstractItemModelTester>(page->Model(),
                                                            QAbstractItemModelTester::FailureReportingMode::Warning);
        page->Refresh();
        host.resize(1014, 600);
        host.show();
        widgets::SDlgBase::SetModalHook([this](widgets::SDlgBase& dialog) {
            if (auto* tip = qobject_cast<SDlgTipChina*>(&dialog))
                tipLines += tip->Lines();
            // Every dialog returns at once with the current answer; tip lines are kept for the
            // checks.
            return answer;
        });
    }

    void TearDown() override
    {
        // Lets any held read go on and waits until the engine is idle, so no worker is still busy
        // when the page goes.
        factory.readsOpen = true;
        PumpUntil([this] { return !engine->IsWorking(); });
        widgets::SDlgBase::SetModalHook(nullptr);
        // The tester goes before the page because it watches the page's model.
        tester.reset();
        page.reset();
        qInstallMessageHandler(previousHandler);
        // Any finding of the model checker fails the test, whichever test it came from.
        EXPECT_TRUE(modelFailures.isEmpty()) << modelFailures.join(u'\n').toStdString();
    }

    // Looks up a widget by object name among the part's descendants; null when none matches.
    template <typename T> T* Find(const char* name) const { return part->findChild<T*>(QLatin1String(name)); }

    // A listed copy of the sample; the row's state and progress as given.
    engine::ImagePtr AddRow(const QString& name, int state = engine::kItemWaiting, int progress = 0)
    {
        const QString path = tmp.filePath(name);
        QFile::copy(kSample, path);
        auto item = std::make_shared<engine::CIImage>(path);
        item->fileName = name;
        item->sizeText = QStringLiteral("1.2KB");
        item->dimText = QStringLiteral("64*64");
        item->itemState = state;
        *item->progress = progress;
        // Adds one row, and the model gets one insert for it.
        engine->Files().SetRow(item);
        return item;
    }
};

TEST_F(ConvertPageTest, NumberBoxesClampWhenEditingEnds)
{
    struct Case {
        const char* typed;
        int resolution;
        int quality;
    } cases[] = {{"0", 1, 1}, {"", 1, 1}, {"250", 200, 100}, {"57", 57, 57}, {"200", 200, 100}};
    auto* resolution = Find<widgets::SCtrlEditEx>("edit_resolution");
    auto* quality = Find<widgets::SCtrlEditEx>("edit_quality");
    for (const Case& c : cases) {
        resolution->setText(QString::fromUtf8(c.typed));
        emit resolution->editEnd();
        quality->setText(QString::fromUtf8(c.typed));
        emit quality->editEnd();
        EXPECT_EQ(engine->Param().resolution, c.resolution) << c.typed;
        EXPECT_EQ(resolution->text(), QString::number(c.resolution)) << c.typed;
        EXPECT_EQ(Find<QSlider>("sbar_resolution")->value(), c.resolution) << c.typed;
        EXPECT_EQ(engine->Param().quality, c.quality) << c.typed;
        EXPECT_EQ(Find<QSlider>("sbar_quality")->value(), c.quality) << c.typed;
    }
    // The boxes take digits only, three at most.
    int position = 0;
    QString letters = QStringLiteral("1a"), four = QStringLiteral("1234");
    EXPECT_EQ(resolution->validator()->validate(letters, position), QValidator::Invalid);
    EXPECT_EQ(resolution->validator()->validate(four, position), QValidator::Invalid);
    EXPECT_EQ(resolution->maxLength(), 3);
}

TEST_F(ConvertPageTest, StepButtonsStopAtTheEndsAndSlidersFollow)
{
    auto* up = Find<QToolButton>("btn_resolution_up");
    auto* down = Find<QToolButton>("btn_resolution_down");
    // The slider alone updates the setting; at the top, 200, the up button is disabled.
    Find<QSlider>("sbar_resolution")->setValue(200);
    EXPECT_EQ(engine->Param().resolution, 200);
    EXPECT_FALSE(up->isEnabled());
    EXPECT_TRUE(down->isEnabled());
    down->click();
    EXPECT_EQ(engine->Param().resolution, 199);
    EXPECT_EQ(Find<widgets::SCtrlEditEx>("edit_resolution")->text(), QStringLiteral("199"));
    EXPECT_TRUE(up->isEnabled());
    // At the bottom, 1, the down button is disabled in turn.
    Find<QSlider>("sbar_resolution")->setValue(1);
    EXPECT_FALSE(down->isEnabled());

    auto* qualityUp = Find<QToolButton>("btn_quality_up");
    auto* qualityDown = Find<QToolButton>("btn_quality_down");
    // Quality starts at its top, 100, so its up button starts disabled.
    EXPECT_EQ(engine->Param().quality, 100);
    EXPECT_FALSE(qualityUp->isEnabled());
    qualityDown->click();
    EXPECT_EQ(engine->Param().quality, 99);
    EXPECT_EQ(Find<QSlider>("sbar_quality")->value(), 99);
    engine->Param().quality = 1;
    // The setting was changed behind the page's back, so the buttons change only with Refresh.
    page->Refresh();
    EXPECT_FALSE(qualityDown->isEnabled());
    EXPECT_TRUE(qualityUp->isEnabled());
}

TEST_F(ConvertPageTest, OutputFolderModes)
{
    auto* box = Find<widgets::SComboBoxEx>("cbx_s_outdir");
    auto* open = Find<QToolButton>("btn_oepn_dir");
    engine::CImgParam& param = engine->Param();
    param.outType = engine::OutputMode::BesideSource;
    param.createSubFolder = false;
    page->Refresh();
    // Two items here: beside the source, and choosing a folder at index 1.
    ASSERT_EQ(box->count(), 2);
    EXPECT_EQ(box->currentText(), QStringLiteral("与源文件目录相同"));
    EXPECT_FALSE(open->isVisibleTo(&host));

    // Cancelling the picker keeps the mode and the text.
    page->SetFolderPicker([](const QString&) { return QString(); });
    emit box->selChanged(1);
    EXPECT_EQ(param.outType, engine::OutputMode::BesideSource);
    EXPECT_EQ(box->currentText(), QStringLiteral("与源文件目录相同"));

    // A chosen folder becomes item 0 and the open button shows.
    const QString chosen = tmp.filePath(QStringLiteral("out"));
    QDir().mkpath(chosen);
    // The picker's trailing slash is dropped: param.dir is stored without it.
    page->SetFolderPicker([&](const QString&) { return chosen + u'/'; });
    emit box->selChanged(1);
    EXPECT_EQ(param.outType, engine::OutputMode::Folder);
    EXPECT_EQ(param.dir, chosen);
    // With a folder chosen, the path becomes item 0, so choosing a folder moves to index 2 and the
    // same-as-source item to index 1.
    EXPECT_EQ(box->count(), 3);
    EXPECT_EQ(box->itemText(0), chosen);
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_TRUE(open->isVisibleTo(&host));

    // Choosing a folder again replaces the path item; the picker starts beside the current folder.
    QString startedIn;
    page->SetFolderPicker([&](const QString& start) {
        startedIn = start;
        return QString();
    });
    emit box->selChanged(2);
    // The picker opens in the folder that holds the chosen one.
    EXPECT_EQ(startedIn, tmp.path());
    EXPECT_EQ(box->count(), 3);

    // With sub-folders on, the shown folder ends with the product's folder.
    param.createSubFolder = true;
    page->Refresh();
    // Only the shown text gets the sub-folder name; the item count stays 3.
    EXPECT_EQ(box->itemText(0), chosen + QStringLiteral("/Norvale"));
    EXPECT_EQ(box->count(), 3);

    emit box->selChanged(1);  // "与源文件目录相同"
    EXPECT_EQ(param.outType, engine::OutputMode::BesideSource);
    // Back to the source's folder, the path item is removed again.
    EXPECT_EQ(box->count(), 2);
    EXPECT_FALSE(open->isVisibleTo(&host));
}

TEST_F(ConvertPageTest, FormatSearchReportsThePositionInTheFullList)
{
    auto* format = Find<widgets::SComboSearch>("cbx_s_format");
    const std::vector<engine::CImgFormatInfo> outputs =
        engine::GetOfferedOutputFormats();  // the 54, then AVIF HEIC JXL
    ASSERT_EQ(format->count(), int(outputs.size()));
    EXPECT_EQ(format->currentText(), QStringLiteral("JPG"));

    auto* clear = format->ClearButton();
    EXPECT_FALSE(clear->isVisibleTo(&host));
    // The search ignores case: jp finds the upper-case names, which keep the order of the full
    // list.
    format->SetSearchText(QStringLiteral("jp"));
    EXPECT_TRUE(clear->isVisibleTo(&host));
    QStringList shown;
    for (int row = 0; row < format->Filtered()->rowCount(); ++row)
        shown.append(format->Filtered()->index(row, 0).data().toString());
    ASSERT_GE(shown.size(), 3);
    EXPECT_EQ(shown.mid(0, 3), (QStringList{"JPG", "JPEG", "JP2"}));
    for (const QString& name : shown)
        EXPECT_TRUE(name.contains(QStringLiteral("JP"))) << name.toStdString();

    QSignalSpy chosen(format, &widgets::SComboSearch::searchSelChanged);
    // Choosing the third filtered row must report JP2's index in the full list, not 2.
    format->ChooseFiltered(2);
    ASSERT_EQ(chosen.count(), 1);
    const int index = chosen.front().front().toInt();
    EXPECT_EQ(outputs[size_t(index)].name, QStringLiteral("JP2"));
    EXPECT_EQ(engine->Param().format, QStringLiteral("JP2"));
    EXPECT_EQ(engine->Param().formatId, outputs[size_t(index)].id);

    // The modern formats at the end of the list are found and chosen like the others.
    for (const char* search : {"jx", "hei", "avi"}) {
        format->SetSearchText(QString::fromLatin1(search));
        ASSERT_EQ(format->Filtered()->rowCount(), 1) << search;
        const QString name = format->Filtered()->index(0, 0).data().toString();
        format->ChooseFiltered(0);
        EXPECT_EQ(engine->Param().format, name) << search;
        EXPECT_EQ(engine->Param().formatId, engine::FindOfferedOutputFormat(name)->id) << search;
        // These formats sit after the first 54, so the reported index is at least 54.
        EXPECT_GE(chosen.back().front().toInt(), 54) << search;
    }

    clear->click();
    EXPECT_TRUE(format->SearchText().isEmpty());
    EXPECT_FALSE(clear->isVisibleTo(&host));
}

TEST_F(ConvertPageTest, OnlyAFormatStaysInTheFormatBox)
{
    // Typed text, Down pressed so many times in the offered list, then Enter or leaving the box:
    // the format chosen afterwards and the box's text.
    struct Case {
        const char* typed;
        bool enter;
        const char* format;
        int down = 0;
    };
    const std::vector<Case> cases = {
        {"xyz", true, "WEBP"},  {"xyz", false, "WEBP"},  {"png", true, "PNG"},     {"gif", false, "GIF"},
        {"jp", true, "GIF"},    {"", true, "GIF"},       {" bmp ", true, "BMP"},   {"Bmp", false, "BMP"},
        {"jp", true, "JPG", 1}, {"jp", true, "JPEG", 2}, {"jp", false, "JPEG", 1},
    };
    auto* format = Find<widgets::SComboSearch>("cbx_s_format");
    QLineEdit* box = format->lineEdit();
    QToolButton* clear = format->ClearButton();
    // Starts from WEBP, which the first cases fall back to.
    format->setCurrentIndex(format->findText(QStringLiteral("WEBP")));
    for (const Case& c : cases) {
        box->selectAll();
        // Selecting all, then Backspace, empties the box before each case types.
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, QString::fromLatin1(c.typed));
        // The clear button shows exactly while something is typed.
        EXPECT_EQ(clear->isVisibleTo(&host), *c.typed != 0) << "while typing " << c.typed;
        // While the offered list is open it has the keyboard, as on a desktop.
        const auto press = [box](Qt::Key key) {
            QWidget* offered = QApplication::activePopupWidget();
            QTest::keyClick(offered ? offered : box, key);
        };
        // One Down picks the first offered name (JPG), two Down the second (JPEG).
        for (int i = 0; i < c.down; ++i)
            press(Qt::Key_Down);
        if (c.enter) {
            press(Qt::Key_Return);
        } else {
            if (QWidget* offered = QApplication::activePopupWidget())
                offered->close();  // a click elsewhere first closes the offered list
            QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
            QCoreApplication::sendEvent(box, &leave);
        }
        // Anything that is not a format falls back: xyz keeps WEBP, jp or nothing with Enter keeps
        // GIF, and " bmp " or Bmp become BMP.
        EXPECT_EQ(format->currentText().toStdString(), c.format) << c.typed;
        EXPECT_EQ(box->text().toStdString(), c.format) << c.typed;
        EXPECT_FALSE(clear->isVisibleTo(&host)) << "beside the chosen " << c.format;
        // The starting WEBP may be in the box without being written to the settings, so the
        // setting is checked only for other formats.
        if (QString::fromLatin1(c.format) != QLatin1String("WEBP")) {
            EXPECT_EQ(engine->Param().format, QString::fromLatin1(c.format)) << c.typed;
        }
    }
}

TEST_F(ConvertPageTest, ListFollowsTheRowsOneChangeAtATime)
{
    CIAdapterList* model = page->Model();
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);

    const engine::ImagePtr a = AddRow("a.png");
    const engine::ImagePtr b = AddRow("b.png");
    AddRow("c.png");
    // Three inserts and no reset: each added row is one change.
    EXPECT_EQ(inserted.count(), 3);
    EXPECT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->index(1).data(CIAdapterList::NameRole).toString(), QStringLiteral("b.png"));
    EXPECT_EQ(model->index(1).data(CIAdapterList::DimTextRole).toString(), QStringLiteral("64*64"));

    // Progress moved by a worker shows on the next poll, for that row only.
    *b->progress = 40;
    EXPECT_EQ(changed.count(), 0);
    page->OnProgressTick();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.front()[0].toModelIndex().row(), 1);
    page->OnProgressTick();
    // A second poll with nothing moved sends nothing.
    EXPECT_EQ(changed.count(), 1);  // nothing moved since

    // A state change is passed on at once, without waiting for a poll.
    engine->Files().SetState(a->path, engine::kItemFailed);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.back()[0].toModelIndex().row(), 0);

    engine->Files().RemoveRow(b->path);
    ASSERT_EQ(removed.count(), 1);
    // The removal reports b's row, 1.
    EXPECT_EQ(removed.front()[1].toInt(), 1);
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_EQ(reset.count(), 0);
    // Still 0, because the last Refresh ran in SetUp before any row was added.
    EXPECT_EQ(Find<QLabel>("text_file_num")->text(), QStringLiteral("源图片文件（0个）"));  // until the next refresh
    page->Refresh();
    EXPECT_EQ(Find<QLabel>("text_file_num")->text(), QStringLiteral("源图片文件（2个）"));
}

TEST_F(ConvertPageTest, RowButtonsFollowTheRowState)
{
    const engine::ImagePtr item = AddRow("a.png");
    CRowActionBar* actions = page->RowActions();
    actions->SetRow(0);
    QToolButton* process = actions->ButtonAt(CRowActionBar::Process);
    EXPECT_EQ(process->objectName(), QStringLiteral("btn_item_task_process"));
    EXPECT_TRUE(process->isVisibleTo(&host));
    struct Case {
        int state;
        bool stop;
        const char* tip;
        bool enabled;
    } cases[] = {
        {engine::kItemWaiting, false, "开始转换", true},    {engine::kItemConverting, false, "终止转换", true},
        {engine::kItemConverting, true, "终止转换", false}, {engine::kItemCancelling, false, "终止转换", false},
        {engine::kItemFailed, false, "重新转换", true},     {engine::kItemSucceeded, false, "重新转换", true},
    };
    for (const Case& c : cases) {
        // Each case sets the stop flag, polls so the page sees it, then sets the state, which
        // refreshes the button.
        engine->Files().SetStopRequested(c.stop);
        page->OnProgressTick();
        engine->Files().SetState(item->path, c.state);
        EXPECT_EQ(process->toolTip(), QString::fromUtf8(c.tip)) << c.state << c.stop;
        EXPECT_EQ(process->accessibleName(), process->toolTip());
        EXPECT_EQ(process->isEnabled(), c.enabled) << c.state << c.stop;
    }
    EXPECT_EQ(actions->ButtonAt(CRowActionBar::Open)->accessibleName(), QStringLiteral("打开文件目录"));
    EXPECT_EQ(actions->ButtonAt(CRowActionBar::Remove)->accessibleName(), QStringLiteral("移除文件"));

    // Open location shows the source file, whatever the row's state.
    QStringList shown;
    page->SetFileShower([&](const QString& path) { shown.append(path); });
    actions->ButtonAt(CRowActionBar::Open)->click();
    EXPECT_EQ(shown, QStringList{item->path});

    // Remove asks first; declined, the row stays.
    answer = widgets::kCodeCancel;
    actions->ButtonAt(CRowActionBar::Remove)->click();
    EXPECT_TRUE(tipLines.contains(QStringLiteral("是否从列表中移除该文件？")));
    EXPECT_EQ(engine->Files().GetCount(), 1);
    answer = widgets::kCodeOk;
    actions->ButtonAt(CRowActionBar::Remove)->click();
    EXPECT_EQ(engine->Files().GetCount(), 0);
    // With the list empty, no row is served and the process button hides.
    EXPECT_FALSE(process->isVisibleTo(&host));
}

TEST_F(ConvertPageTest, BatchButtonAndCounters)
{
    // Found by its exact object name, trailing space included.
    auto* batch = part->findChild<QPushButton*>(QStringLiteral("btn_batch_start "));
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->text(), QStringLiteral("开始转换"));
    page->SetRunning(true);
    EXPECT_EQ(batch->text(), QStringLiteral("停止转换"));
    page->SetRunning(false);
    EXPECT_EQ(batch->text(), QStringLiteral("开始转换"));

    page->UpdateTotalProgress();
    // With nothing queued, the count stays hidden and the percentage reads 0%.
    EXPECT_FALSE(Find<QLabel>("tx_convert_all_file")->isVisibleTo(&host));
    EXPECT_EQ(Find<QLabel>("pgrs_convert_all_num")->text(), QStringLiteral("0%"));

    batch->click();  // an empty list: nothing happens
    EXPECT_FALSE(engine->IsBusy());
    EXPECT_TRUE(tipLines.isEmpty());
}

// Qt's model checker (see the fixture) watches the list through a 300-file batch in which rows
// are stopped and retried, a stopped batch, removals and a clear; the counters never show more
// done than queued, nor more queued than listed, and a stop leaves the total at what was converted.
TEST_F(ConvertPageTest, ListAndCountersHoldThroughBatchesWithRetriesStopsAndRemovals)
{
    NORVALE_SKIP_WITHOUT_CORPUS();
    ASSERT_TRUE(QFileInfo(kSample).isFile()) << "sample missing: " << kSample.toStdString();
    engine::ModuleConverterFactory().Start(engine->ModuleImageFolder());
    engine->SetMainWindow(bridge.Handle());
    engine->RefreshPage();  // as an import ends: the pools report to the window
    engine::CImgParam& param = engine->Param();
    param.outType = engine::OutputMode::Folder;
    param.dir = tmp.filePath(QStringLiteral("out"));
    param.createSubFolder = false;
    // Two threads, so two reads held at once show that both workers are busy.
    param.threadCount = 2;
    param.format = QStringLiteral("PNG");
    constexpr int kFiles = 300;
    std::vector<engine::ImagePtr> items;
    for (int i = 0; i < kFiles; ++i)
        items.push_back(AddRow(QStringLiteral("f%1.png").arg(i)));
    auto* batch = part->findChild<QPushButton*>(QStringLiteral("btn_batch_start "));
    auto* counts = Find<QLabel>("tx_convert_all_file");
    auto* percent = Find<QLabel>("pgrs_convert_all_num");
    bool sound = true;
    // Parses done/queued from the label; a missing number reads as 0. Keeps polling after a
    // failure and records it, so one bad moment does not end the run.
    const auto poll = [&] {
        page->OnProgressTick();
        const QStringList numbers = counts->text().split(u'/');
        const int done = numbers.value(0).toInt(), queued = numbers.value(1).toInt();
        if (done > queued || queued > engine->Files().GetCount()) {
            ADD_FAILURE() << "counters " << counts->text().toStdString();
            sound = false;
        }
    };
    const auto state = [&](int row) { return int(items[size_t(row)]->itemState); };

    answer = widgets::kCodeCancel;  // the success dialog opens no folder
    // Reads are held, so rows stay running or waiting until the test lets them go.
    factory.readsOpen = false;
    batch->click();
    ASSERT_TRUE(PumpUntil([&] { return factory.readsWaiting == 2; }));
    // A running row and a waiting one are stopped, then retried while the batch runs.
    engine->StartStopRow(items[0]->path);
    engine->StartStopRow(items[100]->path);
    ASSERT_TRUE(PumpUntil([&] {
        poll();
        return state(0) == engine::kItemWaiting && state(100) == engine::kItemWaiting;
    }));
    // Started again while the batch still runs.
    engine->StartStopRow(items[0]->path);
    engine->StartStopRow(items[100]->path);
    poll();
    EXPECT_EQ(counts->text(), QStringLiteral("0/300"))
        << "stopped rows finished; their retry makes them unfinished again";
    factory.readsOpen = true;
    ASSERT_TRUE(PumpUntil([&] {
        poll();
        return !engine->IsBusy();
    }));
    poll();
    EXPECT_TRUE(sound);
    EXPECT_EQ(counts->text(), QStringLiteral("300/300"));
    EXPECT_EQ(percent->text(), QStringLiteral("100%"));
    for (int row = 0; row < kFiles; ++row)
        EXPECT_EQ(state(row), engine::kItemSucceeded) << row;

    // Rows removed from the middle, the start and the end.
    answer = widgets::kCodeOk;
    // Removed by path, so the shifting row numbers do not matter.
    for (int row : {150, 0, kFiles - 1})
        engine->RemoveFile(items[size_t(row)]->path);
    ASSERT_EQ(page->Model()->rowCount(), kFiles - 3);
    // With f0 and f150 gone, the 150th row (index 149) is f151.
    EXPECT_EQ(page->Model()->index(149).data(CIAdapterList::NameRole).toString(), QStringLiteral("f151.png"));

    // A batch stopped at once converted nothing, and says so.
    answer = widgets::kCodeCancel;
    factory.readsOpen = false;
    // A second batch; the second click stops it once both workers are held.
    batch->click();
    ASSERT_TRUE(PumpUntil([&] { return factory.readsWaiting == 2; }));
    batch->click();
    ASSERT_TRUE(PumpUntil([&] {
        poll();
        return !engine->IsBusy();
    }));
    poll();
    EXPECT_TRUE(sound);
    // After the stop every remaining row counts as finished, 297/297, yet the percentage shows 0%
    // as nothing was converted.
    EXPECT_EQ(counts->text(), QStringLiteral("%1/%1").arg(kFiles - 3));
    EXPECT_EQ(percent->text(), QStringLiteral("0%"));

    answer = widgets::kCodeOk;
    engine->ClearAll();
    // Clearing empties the model in one go.
    EXPECT_EQ(page->Model()->rowCount(), 0);
}

// Keyboard alone: the list takes the focus on its first row, arrows move the current row and the
// row buttons follow it; Space starts and stops the row, Enter opens its location, Delete removes
// it after asking, and Shift+F10 offers the same actions in a menu.
TEST_F(ConvertPageTest, TheKeyboardDrivesTheCurrentRow)
{
    NORVALE_SKIP_WITHOUT_CORPUS();
    engine::ModuleConverterFactory().Start(engine->ModuleImageFolder());
    engine->SetMainWindow(bridge.Handle());
    engine->RefreshPage();
    engine->Param().outType = engine::OutputMode::Folder;
    engine->Param().dir = tmp.filePath(QStringLiteral("out"));
    engine->Param().createSubFolder = false;
    const engine::ImagePtr a = AddRow("a.png");
    const engine::ImagePtr b = AddRow("b.png");
    AddRow("c.png");
    auto* list = Find<widgets::SMCListViewEx>("list_convert_view");
    EXPECT_EQ(list->focusPolicy(), Qt::StrongFocus);
    QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
    // Focus coming by Tab makes the first row current.
    QCoreApplication::sendEvent(list, &focusIn);
    EXPECT_EQ(list->currentIndex().row(), 0);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentIndex().row(), 1);
    EXPECT_EQ(page->RowActions()->Row(), 1) << "the row buttons, reached by Tab, serve the current row";

    QStringList shown;
    page->SetFileShower([&](const QString& path) { shown.append(path); });
    // Return shows the location of the current row, which is b after the Down.
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(shown, QStringList{b->path});

    factory.readsOpen = false;
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(b->itemState, engine::kItemConverting) << tipLines.join(u'|').toStdString();
    ASSERT_TRUE(PumpUntil([&] { return factory.readsWaiting == 1; }));  // running, not just queued
    // A second Space stops the running row, which shows as cancelling until its read returns.
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(b->itemState, engine::kItemCancelling);
    // Reads are let go and the test waits for the engine to settle before going on.
    factory.readsOpen = true;
    ASSERT_TRUE(PumpUntil([&] { return !engine->IsBusy(); }));

    // Up makes a current again, for the Delete below.
    QTest::keyClick(list, Qt::Key_Up);
    answer = widgets::kCodeCancel;
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_TRUE(tipLines.contains(QStringLiteral("是否从列表中移除该文件？")));
    // Cancel keeps all three rows.
    EXPECT_EQ(engine->Files().GetCount(), 3);
    answer = widgets::kCodeOk;
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(engine->Files().IndexOf(a->path), -1);

    // Shift+F10 opens the row menu as a child of the list.
    QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
    auto* menu = list->findChild<QMenu*>(QStringLiteral("menu_row_actions"));
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (QAction* action : menu->actions())
        texts.append(action->text());
    EXPECT_EQ(texts,
              (QStringList{QStringLiteral("开始转换"), QStringLiteral("打开文件目录"), QStringLiteral("移除文件")}));
    shown.clear();
    // The second action opens the location of whichever row is current.
    menu->actions()[1]->trigger();
    EXPECT_EQ(shown, QStringList{engine->Files().RowAt(size_t(list->currentIndex().row()))->path});
    menu->close();
}

// A screen reader reads each row as name, size, dimensions, state and progress, and hears of a
// visible row whose state changed, not of every step of its progress.
TEST_F(ConvertPageTest, RowsSpeakTheirStateAndAnnounceItsChanges)
{
    const engine::ImagePtr item = AddRow("a.png");
    auto* list = Find<widgets::SMCListViewEx>("list_convert_view");
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->text(QAccessible::Name), QStringLiteral("文件列表"));
    // Looks for the row by its name's start; empty when no row of the view matches.
    const auto rowText = [&] {
        for (int i = 0; i < view->childCount(); ++i)
            if (QAccessibleInterface* child = view->child(i);
                child && child->text(QAccessible::Name).startsWith("a.png"))
                return child->text(QAccessible::Name);
        return QString();
    };
    // Name, size, dimensions, state and progress, joined by commas.
    EXPECT_EQ(rowText(), QStringLiteral("a.png, 1.2KB, 64*64, 等待转换, 进度 0%"));
    engine->Files().SetState(item->path, engine::kItemConverting);
    *item->progress = 40;
    EXPECT_EQ(rowText(), QStringLiteral("a.png, 1.2KB, 64*64, 正在转换, 进度 40%"));

    // What the view tells screen readers (through QAccessible, when a reader listens).
    QSignalSpy told(list, &widgets::SMCListViewEx::rowAnnounced);
    engine->Files().SetState(item->path, engine::kItemFailed);
    engine->Files().SetState(item->path, engine::kItemConverting);
    // Each of the two state changes is announced.
    EXPECT_EQ(told.count(), 2);
    for (int progress : {60, 70}) {
        *item->progress = progress;
        page->OnProgressTick();
    }
    EXPECT_EQ(told.count(), 2) << "progress steps are not announced";
    engine->Files().SetState(item->path, engine::kItemSucceeded);
    ASSERT_EQ(told.count(), 3);
    // The announcement carries the changed row, 0.
    EXPECT_EQ(told.back()[0].toInt(), 0);
}

TEST_F(ConvertPageTest, DropsTakeLocalFilesAndFoldersAndNothingElse)
{
    NORVALE_SKIP_WITHOUT_CORPUS();
    ASSERT_TRUE(QFileInfo(kSample).isFile()) << "sample missing: " << kSample.toStdString();
    // Drops go to the list's viewport.
    QWidget* target = Find<widgets::SMCListViewEx>("list_convert_view")->viewport();
    const QString folder = tmp.filePath(QStringLiteral("dropped"));
    QDir().mkpath(folder);
    QFile::copy(kSample, folder + QStringLiteral("/one.png"));
    QFile::copy(kSample, folder + QStringLiteral("/two.png"));
    const QString single = tmp.filePath(QStringLiteral("single.png"));
    QFile::copy(kSample, single);

    engine->SetMainWindow(bridge.Handle());  // the walk's end comes as a message
    int analysed = -1;
    widgets::SDlgBase::SetModalHook([&](widgets::SDlgBase& dialog) {
        if (auto* tip = qobject_cast<SDlgTipChina*>(&dialog))
            tipLines += tip->Lines();
        if (auto* analysis = qobject_cast<SDlgAnalyProgress*>(&dialog)) {
            // Records the analysis's file count at the moment its dialog opens, before the dialog
            // returns.
            analysed = analysis->Analysis().GetCount();
        }
        return answer;
    });
    QMimeData text;
    text.setText(single);
    QDragEnterEvent enterText(QPoint(5, 5), Qt::CopyAction | Qt::LinkAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enterText);
    // A path given as plain text is refused at the drag's start, and dropping it adds nothing.
    EXPECT_FALSE(enterText.isAccepted());
    QDropEvent dropText(QPointF(5, 5), Qt::CopyAction | Qt::LinkAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &dropText);
    EXPECT_TRUE(engine->Pending().isEmpty());

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(single), QUrl::fromLocalFile(folder)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::LinkAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction | Qt::LinkAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    ASSERT_TRUE(PumpUntil([&] { return analysed >= 0; }));  // the walk over, the analysis shown
    // Three files: the single one and the two inside the folder.
    EXPECT_EQ(analysed, 3);
    // The analysis ran while the dialog was up: whatever it listed came from the drop.
    for (const engine::ImagePtr& item : engine->Files().Rows())
        EXPECT_TRUE(QStringList({single, folder + "/one.png", folder + "/two.png"}).contains(item->path));
    EXPECT_TRUE(tipLines.isEmpty());
}

TEST_F(ConvertPageTest, DropWhileConvertingShowsTheBusyTip)
{
    NORVALE_SKIP_WITHOUT_CORPUS();
    ASSERT_TRUE(QFileInfo(kSample).isFile()) << "sample missing: " << kSample.toStdString();
    engine::ModuleConverterFactory().Start(engine->ModuleImageFolder());
    engine->Param().outType = engine::OutputMode::Folder;
    engine->Param().dir = tmp.filePath(QStringLiteral("out"));
    engine->Param().createSubFolder = false;
    AddRow("a.png");
    factory.readsOpen = false;
    part->findChild<QPushButton*>(QStringLiteral("btn_batch_start "))->click();
    ASSERT_TRUE(engine->IsBusy());

    const QString other = tmp.filePath(QStringLiteral("other.png"));
    QFile::copy(kSample, other);
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(other)});
    QWidget* target = Find<widgets::SMCListViewEx>("list_convert_view")->viewport();
    // Only a link action is offered, and the drop is still taken while idle.
    QDragEnterEvent enter(QPoint(5, 5), Qt::LinkAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);  // a drop always follows an accepted drag
    QDropEvent drop(QPointF(5, 5), Qt::LinkAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    // While converting, a drop shows the busy tip and queues nothing.
    EXPECT_TRUE(tipLines.contains(QStringLiteral("正在执行转换操作中！"))) << tipLines.join(u'|').toStdString();
    EXPECT_TRUE(engine->Pending().isEmpty());

    // Stopping shows the running row cancelling at once.
    ASSERT_TRUE(PumpUntil([&] { return factory.readsWaiting > 0; }));
    part->findChild<QPushButton*>(QStringLiteral("btn_batch_start "))->click();
    // The row reads cancelling as soon as the click returns, before its read ends.
    EXPECT_EQ(page->Model()->index(0).data(CIAdapterList::StateRole).toInt(), int(engine::kItemCancelling));
}

}  // namespace

// The size choice beside the slider: each mode shows its own fields and stores what is typed
// there; the never-enlarge and keep-tree boxes edit the settings too.
TEST_F(ConvertPageTest, SizeModeShowsItsFieldsAndStoresThem)
{
    auto* mode = Find<widgets::SComboBoxEx>("cbx_s_resize_mode");
    auto* slider = Find<QSlider>("sbar_resolution");
    auto* first = Find<QSpinBox>("edit_resize_first");
    auto* second = Find<QSpinBox>("edit_resize_second");
    // Five modes; mode 0 uses the percent slider.
    ASSERT_EQ(mode->count(), 5);
    EXPECT_EQ(mode->currentIndex(), 0);
    EXPECT_TRUE(slider->isVisible());
    EXPECT_FALSE(first->isVisible());

    // The test sets the index and then emits selChanged itself; the page reacts to the signal.
    mode->setCurrentIndex(2);
    emit mode->selChanged(2);  // fit inside a box
    EXPECT_EQ(engine->Param().resizeMode, engine::ResizeMode::Fit);
    EXPECT_FALSE(slider->isVisible());
    // In box mode the slider and the resolution box hide and two size fields show.
    EXPECT_FALSE(Find<QWidget>("edit_resolution_fox")->isVisible());
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(second->isVisible());
    first->setValue(800);
    second->setValue(600);
    EXPECT_EQ(engine->Param().resizeWidth, 800);
    EXPECT_EQ(engine->Param().resizeHeight, 600);

    emit mode->selChanged(1);  // long side: one field, its own value
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(second->isVisible());
    // Each mode keeps its own value: the one field shows the long side, and the box width stays
    // 800 after the change.
    EXPECT_EQ(first->value(), engine->Param().resizeLongSide);
    first->setValue(1000);
    EXPECT_EQ(engine->Param().resizeLongSide, 1000);
    EXPECT_EQ(engine->Param().resizeWidth, 800);

    Find<QCheckBox>("chk_no_enlarge")->setChecked(true);
    EXPECT_TRUE(engine->Param().noEnlarge);
    emit mode->selChanged(0);
    EXPECT_TRUE(slider->isVisible());
    EXPECT_FALSE(first->isVisible());
    // Back to mode 0 the slider shows again and the setting is Percent.
    EXPECT_EQ(engine->Param().resizeMode, engine::ResizeMode::Percent);

    // Keeping the tree applies to a chosen output folder only.
    auto* keepTree = Find<QCheckBox>("chk_keep_tree");
    engine->Param().outType = engine::OutputMode::BesideSource;
    page->Refresh();
    // Keeping the tree is disabled while output goes beside the source, and enabled once a folder
    // is chosen.
    EXPECT_FALSE(keepTree->isEnabled());
    engine->Param().outType = engine::OutputMode::Folder;
    page->Refresh();
    ASSERT_TRUE(keepTree->isEnabled());
    keepTree->setChecked(true);
    EXPECT_TRUE(engine->Param().keepTree);
}
