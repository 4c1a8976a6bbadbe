// CBLLMain driven as the main window drives it: a real message loop, the real imaging module,
// sample files, and a scripted user interface.
#include "CBLLMain.h"
#include "EngineUi.h"
#include "GatedFactory.h"
#include "SampleFolders.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace engine;

namespace {

// Ten entries, so a folder of ten made by MakeImages holds one file of each; each path is looked
// up in the sample corpus.
const char* const kSamples[] = {"jpg/sample.jpg", "png/rgba.png",   "png/input_256.png",     "gif/", "bmp/",
                                "webp/",          "heic/rgba.heic", "jpeg/hopper_gray.jpeg", "tga/", "pcx/"};

// Each test gets a fresh temporary folder, a scripted interface, a factory whose probes and reads
// the test can hold, fake disks and an engine wired to a test window; tests act on the engine,
// then pump that window's messages until the expected state appears.
class BatchTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    EngineUi ui;
    GatedFactory factory;
    FakeDisks disks;
    // Held by pointer so a test can destroy the engine while a run is active, and TearDown can see
    // that it already did.
    std::unique_ptr<CBLLMain> bll;
    // Its handler forwards each message to the engine; the engine posts here once SetMainWindow
    // has given it the handle.
    TestWindow window;
    QStringList samples;
    int runsEnded = 0;    // batch-finished messages that ended a run
    int runsAwaited = 0;  // of which WaitBatchEnd has returned

    void SetUp() override
    {
        // Points the shared settings folder into the temporary folder, so the settings file this
        // engine saves lives there; the close test reads it back from the same place.
        qputenv("NORVALE_COMMON_APPDATA", tmp.filePath(QStringLiteral("appdata")).toUtf8());
        // 1 TiB reported free on the root, far more than any batch here writes.
        disks.free[QStringLiteral("/")] = 1ull << 40;
        bll = std::make_unique<CBLLMain>(ui, factory, disks);
        const std::string images = bll->ModuleImageFolder().toStdString();
        // The imaging module is set up with the engine's image folder and an error log inside it
        // before any import probes a file.
        OnInitMagick(".", images.c_str(), (images + "/Errorlog.txt").c_str());
        // A run's end counts only when a batch-finished message turns Running from true to false,
        // so one handled while the engine stays busy or closing does not release WaitBatchEnd.
        window.handler = [this](unsigned message, uintptr_t wParam, intptr_t lParam) {
            bool handled = false;
            const bool running = Running();
            // `handled` is not consulted; the engine's result is returned as the window's result.
            const intptr_t result = bll->HandleMessage(message, wParam, lParam, handled);
            if (message == UM_BATCH_FINISHED && running && !Running())
                ++runsEnded;
            return result;
        };
        bll->SetMainWindow(window.Handle());
        CImgParam& param = bll->Param();
        // Outputs go to tmp/out without a subfolder, as JPG, with two workers; this is why the
        // tests that hold reads wait for two waiting reads.
        param.outType = engine::OutputMode::Folder;
        param.dir = tmp.filePath(QStringLiteral("out"));
        param.createSubFolder = false;
        param.threadCount = 2;
        param.format = QStringLiteral("JPG");
    }

    void TearDown() override
    {
        // Lets any run end before the engine goes, so no worker outlives the test; skipped when
        // the test already destroyed the engine.
        if (bll)
            PumpUntil([this] { return !bll->IsWorking(); });
        // Members are destroyed in reverse declaration order, so without this reset the window
        // would go before the engine that holds its handle.
        bll.reset();
    }

    // Every one of kSamples; a folder's entry stands for its first file.
    void CollectSamples()
    {
        // ASSERT inside a helper only returns from the helper, so tests call this through
        // ASSERT_NO_FATAL_FAILURE to stop on a missing sample.
        for (const std::string sample : kSamples) {
            if (sample.ends_with('/')) {
                const auto files = norvale::test::CorpusFiles(sample);
                ASSERT_FALSE(files.empty());
                samples.append(QString::fromStdString(files.front().string()));
            } else {
                const QString path = QString::fromStdString(norvale::test::CorpusFile(sample));
                ASSERT_TRUE(QFileInfo(path).isFile()) << "sample missing: " << path.toStdString();
                samples.append(path);
            }
        }
    }

    // `count` copies of the samples in turn, named img<i>.<ext>, in a fresh folder.
    QString MakeImages(const QString& name, int count)
    {
        const QString folder = tmp.filePath(name);
        QDir().mkpath(folder);
        for (int i = 0; i < count; ++i) {
            // Cycles through the samples: with ten of them, img13 is a copy of the fourth; the
            // suffix comes from the sample, so each copy keeps an extension that matches its
            // content.
            const QString sample = samples[i % samples.size()];
            QFile::copy(sample, folder + QStringLiteral("/img%1.").arg(i) + QFileInfo(sample).suffix());
        }
        return folder;
    }

    void WriteFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    void Import(const QStringList& paths)
    {
        // The import finishes after this call and ends with one UM_IMPORT_QUEUED; waiting for the
        // count to rise past its earlier value keeps a previous import's message from satisfying
        // this one.
        const size_t before = window.Count(UM_IMPORT_QUEUED);
        bll->DropPaths(paths);
        ASSERT_TRUE(PumpUntil([&] { return size_t(window.Count(UM_IMPORT_QUEUED)) > before; }));
    }

    // A run counts as active while the engine is busy or its closing flag is set.
    bool Running() const { return bll->IsBusy() || bll->Has(kFlagClosing); }

    // Until the batch-finished message that ended the run has been handled, and every message
    // that handler posted (the overlay's hide, a close) too: they arrive before the drain marker.
    bool WaitBatchEnd()
    {
        // runsAwaited makes each call wait for a new end: after one run both are 1, so a second
        // call returns only once a second run has ended and runsEnded is 2.
        if (!PumpUntil([this] { return runsEnded > runsAwaited; }))
            return false;
        runsAwaited = runsEnded;
        return window.Drain();
    }

    int CountState(int state) const
    {
        int n = 0;
        for (const ImagePtr& item : bll->Files().Rows())
            n += item->itemState == state;
        return n;
    }
};

}  // namespace

TEST_F(BatchTest, ImportOfAFolderListsImagesAndReportsTheRest)
{
    NORVALE_SKIP_WITHOUT_CORPUS();
    ASSERT_NO_FATAL_FAILURE(CollectSamples());
    // Ten images of ten formats, plus a text file at the top and, in a subfolder, a text file and
    // a PNG that is only text; the subfolder is scanned, yet only the ten images become rows.
    const QString folder = MakeImages(QStringLiteral("in"), 10);
    WriteFile(folder + QStringLiteral("/notes.txt"), "text");
    QDir().mkpath(folder + QStringLiteral("/sub"));
    WriteFile(folder + QStringLiteral("/sub/readme.md"), "text");
    WriteFile(folder + QStringLiteral("/sub/broken.png"), "not a picture");
    Import({folder});
    EXPECT_EQ(bll->Files().GetCount(), 10);
    // One analysis dialog covers the whole drop.
    EXPECT_EQ(ui.analysisDialogs, 1);
    ASSERT_EQ(ui.errorDialogs.size(), 1u);
    const auto& entries = ui.errorDialogs[0];
    // Two groups: a heading with the two text files under it, then a heading with the broken PNG
    // as entry 4.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_TRUE(entries[0].heading);
    EXPECT_EQ(entries[0].text, QStringLiteral("不兼容该文件格式"));
    EXPECT_EQ(entries[3].text, QStringLiteral("解析失败"));
    EXPECT_EQ(entries[4].text, folder + QStringLiteral("/sub/broken.png"));
    // The reason in the interface's words; the path is the entry's text.
    EXPECT_EQ(entries[4].detail, QStringLiteral("文件已损坏，或不是其扩展名所示的 PNG 格式"));
    EXPECT_EQ(ui.errorHeadings[0], QStringLiteral("无法导入该文件，请检查失败原因"));
    for (const ImagePtr& item : bll->Files().Rows()) {
        EXPECT_FALSE(item->sizeText.isEmpty());
        // Each row shows its size, and its dimensions joined by '*'.
        EXPECT_TRUE(item->dimText.contains(u'*'));
    }
    EXPECT_EQ(bll->Errors().Count(), 0);  // cleared by the dialog
    EXPECT_TRUE(bll->Pending().isEmpty());
}

TEST_F(BatchTest, DuplicatesInOneSelectionAndAlreadyListedFiles)
{
    NORVALE_SKIP_WITHOUT_CORPUS();
    ASSERT_NO_FATAL_FAILURE(CollectSamples());
    const QString folder = MakeImages(QStringLiteral("in"), 2);
    const QString first = folder + QStringLiteral("/img0.") + QFileInfo(samples[0]).suffix();
    // The same file picked twice in one selection gives one row and no error.
    ui.filesToPick = {first, first};
    bll->AddFiles();
    ASSERT_TRUE(PumpUntil([&] { return window.Count(UM_IMPORT_QUEUED) == 1; }));
    EXPECT_EQ(bll->Files().GetCount(), 1);
    EXPECT_TRUE(ui.errorDialogs.empty());
    // The picked file's folder is remembered as the input folder, with a trailing slash.
    EXPECT_EQ(bll->Param().inputDir, folder + u'/');
    ASSERT_FALSE(ui.filters.isEmpty());
    // The first filter lists readable extensions as semicolon-separated patterns; HEIC is among
    // them and AVS is not.
    EXPECT_TRUE(ui.filters[0].second.startsWith(QStringLiteral("*.aai;*.art;*.arw;")));
    EXPECT_TRUE(ui.filters[0].second.contains(QStringLiteral("*.heic;")));
    EXPECT_FALSE(ui.filters[0].second.contains(QStringLiteral("*.avs;")));

    // Picking the listed file again is checked against the list before any probe, so the probe
    // count stays as it was.
    const int probes = factory.probes;
    bll->AddFiles();
    ASSERT_TRUE(PumpUntil([&] { return window.Count(UM_IMPORT_QUEUED) == 2; }));
    EXPECT_EQ(factory.probes, probes);  // rejected without analysis
    ASSERT_EQ(ui.errorDialogs.size(), 1u);
    ASSERT_EQ(ui.errorDialogs[0].size(), 3u);
    EXPECT_EQ(ui.errorDialogs[0][0].text, QStringLiteral("已存在文件"));
    EXPECT_EQ(ui.errorDialogs[0][1].text, first);
    // The second picker opened in the remembered input folder.
    EXPECT_EQ(ui.pickedFrom, folder + u'/');
}

TEST_F(BatchTest, CancellingTheAnalysisKeepsWhatWasDone)
{
    NORVALE_SKIP_WITHOUT_CORPUS();
    ASSERT_NO_FATAL_FAILURE(CollectSamples());
    const QString folder = MakeImages(QStringLiteral("in"), 10);
    bll->SetAnalysisThreads(1);  // the probes in turn: the fourth is held
    // The fourth probe waits until probesOpen; the interface cancels after three results and its
    // cancel handler opens the probes, so the held probe can return and the analysis can end,
    // keeping only the three files done before the cancel.
    factory.holdProbeNumber = 4;
    factory.probesOpen = false;
    ui.cancelAnalysisAfter = 3;
    ui.onCancel = [this] { factory.probesOpen = true; };
    Import({folder});
    EXPECT_EQ(bll->Files().GetCount(), 3);
    EXPECT_TRUE(ui.errorDialogs.empty());
    EXPECT_TRUE(bll->Pending().isEmpty());
}

TEST_F(BatchTest, AnEmptyFolderIsToldAndNothingAnalysed)
{
    // A folder holding only an empty subfolder counts as empty: the tip is shown, no analysis
    // dialog opens, and the import still ends with UM_IMPORT_QUEUED.
    QDir().mkpath(tmp.filePath(QStringLiteral("empty/inner")));
    ui.foldersToPick = {tmp.filePath(QStringLiteral("empty"))};
    bll->AddFolder();
    ASSERT_TRUE(PumpUntil([&] { return window.Count(UM_IMPORT_QUEUED) == 1; }));
    ASSERT_EQ(ui.tips.size(), 1u);
    EXPECT_EQ(ui.tips[0].title, QStringLiteral("提示"));
    EXPECT_EQ(ui.tips[0].text, QStringLiteral("无法导入空文件夹，请检查文件夹内容"));
    EXPECT_EQ(ui.tips[0].confirm, QStringLiteral("确定"));
    EXPECT_EQ(ui.analysisDialogs, 0);
    EXPECT_EQ(bll->Files().GetCount(), 0);
}

TEST_F(BatchTest, ABatchOfManyFilesEndsWithEveryFileAccountedFor)
{
    NORVALE_SKIP_WITHOUT_CORPUS();
    ASSERT_NO_FATAL_FAILURE(CollectSamples());
    constexpr int kFiles = 300;
    // 294 copies, four broken PNGs and two files deleted before the run make the 300 rows.
    const QString folder = MakeImages(QStringLiteral("many"), kFiles - 6);
    // Files whose header reads but whose pixels do not: the conversion fails, the import does not.
    QFile png(QString::fromStdString(norvale::test::CorpusFile("png/rgba.png")));
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    QByteArray broken = png.readAll();
    // Changes every seventh byte from offset 200 up to 20 bytes before the end, leaving the start
    // and the tail as they were.
    for (qsizetype i = 200; i < broken.size() - 20; i += 7)
        broken[i] = char(broken[i] ^ 0x5A);
    for (int i = 0; i < 4; ++i)
        WriteFile(folder + QStringLiteral("/broken%1.png").arg(i), broken);
    // gone1 is broken as well and gone2 is a copy of the first sample; both import as rows and
    // fail only because they are deleted before the conversion.
    WriteFile(folder + QStringLiteral("/gone1.png"), broken);
    QFile::copy(samples[0], folder + QStringLiteral("/gone2.") + QFileInfo(samples[0]).suffix());
    Import({folder});
    ASSERT_EQ(bll->Files().GetCount(), kFiles);
    // Deleted between import and conversion.
    QFile::remove(folder + QStringLiteral("/gone1.png"));
    QFile::remove(folder + QStringLiteral("/gone2.") + QFileInfo(samples[0]).suffix());

    // Reset so the measurement covers only this batch's message handling.
    window.longestHandlingNs = 0;
    bll->StartStopBatch();
    // Starting the whole list sets the run-all flag before any message is pumped.
    EXPECT_TRUE(bll->Has(kFlagRunAll));
    ASSERT_TRUE(WaitBatchEnd());

    const int failed = CountState(kItemFailed);
    const int succeeded = CountState(kItemSucceeded);
    EXPECT_EQ(failed + succeeded, kFiles);
    // At least the four broken and the two deleted files fail; other samples may fail too, so only
    // the sum of failures and successes is fixed.
    EXPECT_GE(failed, 6);
    EXPECT_EQ(bll->FinishedCount(), kFiles);
    EXPECT_EQ(bll->QueuedCount(), kFiles);
    EXPECT_EQ(ui.reported, succeeded);
    for (const ImagePtr& item : bll->Files().Rows()) {
        if (item->itemState == kItemFailed) {
            EXPECT_FALSE(item->errorText.isEmpty()) << item->path.toStdString();
        }
    }
    ASSERT_EQ(ui.errorDialogs.size(), 1u);
    // One heading entry, then one entry per failed file, each naming a listed row and giving a
    // reason.
    EXPECT_EQ(int(ui.errorDialogs[0].size()), failed + 1);
    EXPECT_EQ(ui.errorDialogs[0][0].text, QStringLiteral("文件转换错误"));
    for (size_t i = 1; i < ui.errorDialogs[0].size(); ++i) {
        const ErrorEntry& entry = ui.errorDialogs[0][i];
        EXPECT_TRUE(bll->Files().FindRow(entry.text)) << "an entry names the failed file";
        EXPECT_FALSE(entry.detail.isEmpty()) << "and says why";
    }
    // The heading carries the success count, then the failure count.
    EXPECT_EQ(ui.errorHeadings[0],
              QStringLiteral("成功导出文件%1个，失败文件%2个，失败原因如下").arg(succeeded).arg(failed));
    EXPECT_EQ(ui.successDialogs, 0);
    EXPECT_EQ(factory.batchesFinished, 1);
    // The output folder holds one file per success, so a failed conversion leaves no file behind.
    EXPECT_EQ(QDir(bll->Param().dir).entryList(QDir::Files).size(), succeeded);
    // Nanoseconds shown as milliseconds; the figure is printed, not checked.
    std::printf("[ measure  ] longest UI-thread message handling during a %d-file batch: %.2f ms\n", kFiles,
                double(window.longestHandlingNs) / 1e6);
}

TEST_F(BatchTest, StoppingOneRunningFileReturnsItToWaiting)
{
    NORVALE_SKIP_WITHOUT_CORPUS();
    ASSERT_NO_FATAL_FAILURE(CollectSamples());
    Import({MakeImages(QStringLiteral("in"), 3)});
    // With reads held, the row's conversion stops at its read and stays there until the test stops
    // it.
    factory.readsOpen = false;
    const QString path = bll->Files().RowAt(0)->path;
    bll->StartStopRow(path);
    EXPECT_TRUE(bll->Has(kFlagSingleRun));
    ASSERT_TRUE(PumpUntil([&] { return factory.readsWaiting == 1; }));
    EXPECT_EQ(bll->Files().RowAt(0)->itemState, kItemConverting);
    bll->StartStopRow(path);  // the row's button now stops it
    // The row shows cancelling at once; it goes back to waiting only when the run has ended.
    EXPECT_EQ(bll->Files().RowAt(0)->itemState, kItemCancelling);
    ASSERT_TRUE(WaitBatchEnd());
    EXPECT_EQ(bll->Files().RowAt(0)->itemState, kItemWaiting);
    EXPECT_EQ(ui.successDialogs, 0);
    EXPECT_TRUE(ui.errorDialogs.empty());
    EXPECT_TRUE(QDir(bll->Param().dir).entryList(QDir::Files).isEmpty());

    // With reads released, the same row runs again from the start and succeeds, this time with a
    // success dialog.
    factory.readsOpen = true;
    bll->StartStopRow(path);
    ASSERT_TRUE(WaitBatchEnd());
    EXPECT_EQ(bll->Files().RowAt(0)->itemState, kItemSucceeded);
    EXPECT_EQ(ui.successDialogs, 1);
}

// The window's worker setting is the number of files converting at once, also beyond half the
// hardware threads; the files beyond it wait for a worker.
TEST_F(BatchTest, EveryConfiguredWorkerConvertsAFileAtOnce)
{
    NORVALE_SKIP_WITHOUT_CORPUS();
    ASSERT_NO_FATAL_FAILURE(CollectSamples());
    int converted = 0;
    // Each run lists workers+2 new files, so at least two files must wait; the peak of waiting
    // reads has to equal the worker count, for 3 and 4 as well.
    for (const int workers : {1, 3, 4}) {
        const QString folder = MakeImages(QStringLiteral("workers%1").arg(workers), workers + 2);
        Import({folder});
        // Set after the import and before the start, and the next run is expected to use it.
        bll->Param().threadCount = workers;
        factory.readsOpen = false;
        factory.readsWaitingPeak = 0;
        bll->StartStopBatch();
        ASSERT_TRUE(PumpUntil([&] { return factory.readsWaiting == workers; })) << workers;
        factory.readsOpen = true;
        ASSERT_TRUE(WaitBatchEnd()) << workers;
        // Rows from earlier runs stay listed as succeeded, so the expected count adds up: 3, then
        // 8, then 14.
        converted += workers + 2;
        EXPECT_EQ(factory.readsWaitingPeak, workers);
        EXPECT_EQ(CountState(kItemSucceeded), converted) << workers;
    }
}

TEST_F(BatchTest, StoppingTheBatchAnswersEveryFileOnce)
{
    NORVALE_SKIP_WITHOUT_CORPUS();
    ASSERT_NO_FATAL_FAILURE(CollectSamples());
    Import({MakeImages(QStringLiteral("in"), 6)});
    factory.readsOpen = false;
    bll->StartStopBatch();
    // The two workers each hold a read; the other four files have not started.
    ASSERT_TRUE(PumpUntil([&] { return factory.readsWaiting == 2; }));
    bll->StartStopBatch();  // the same button stops
    // The stop request is recorded at once, before any worker answers.
    EXPECT_TRUE(bll->Files().StopRequested());
    ASSERT_TRUE(WaitBatchEnd());
    // The stop shows the busy overlay once and hides it once.
    EXPECT_EQ(window.Count(UM_SHOW_BUSY), 1);
    EXPECT_EQ(window.Count(UM_HIDE_BUSY), 1);
    EXPECT_FALSE(bll->Files().StopRequested());
    EXPECT_EQ(CountState(kItemWaiting), 6);
    // All six count as finished, even the four that never started, and each is back to waiting.
    EXPECT_EQ(bll->FinishedCount(), 6);
    EXPECT_EQ(factory.batchesFinished, 1);
    EXPECT_EQ(ui.successDialogs, 0);
    EXPECT_TRUE(ui.errorDialogs.empty());
    EXPECT_TRUE(QDir(bll->Param().dir).entryList(QDir::Files).isEmpty()) << "no partial outputs";

    // Start again: every file is converted; a batch that ends on its own asks for no hide.
    factory.readsOpen = true;
    bll->StartStopBatch();
    ASSERT_TRUE(WaitBatchEnd());
    EXPECT_EQ(CountState(kItemSucceeded), 6);
    EXPECT_EQ(ui.successDialogs, 1);
    // Still the one hide from the stop, since this run ended without asking for one.
    EXPECT_EQ(window.Count(UM_HIDE_BUSY), 1);

    // A stop after that batch is covered again, from the request until the pool is empty.
    for (const ImagePtr& item : bll->Files().Rows())
        bll->Files().SetState(item->path, kItemWaiting);
    factory.readsOpen = false;
    bll->StartStopBatch();
    ASSERT_TRUE(PumpUntil([&] { return factory.readsWaiting == 2; }));
    bll->StartStopBatch();
    EXPECT_EQ(window.Count(UM_SHOW_BUSY), 1) << "posted, not handled yet";
    ASSERT_TRUE(WaitBatchEnd());
    EXPECT_EQ(window.Count(UM_SHOW_BUSY), 2);
    EXPECT_EQ(window.Count(UM_HIDE_BUSY), 2);
}

TEST_F(BatchTest, ClosingDuringABatchWaitsForItThenCloses)
{
    NORVALE_SKIP_WITHOUT_CORPUS();
    ASSERT_NO_FATAL_FAILURE(CollectSamples());
    Import({MakeImages(QStringLiteral("in"), 4)});
    // A format unlike the default, so the saved settings can be told from the defaults when the
    // file is read back.
    bll->Param().format = QStringLiteral("PNG24");
    factory.readsOpen = false;
    bll->StartStopBatch();
    ASSERT_TRUE(PumpUntil([&] { return factory.readsWaiting == 2; }));
    // Refused while a run is active: the closing flag is set, and the window is told to close once
    // the run is over; reads stay held here, so the close itself has to end the run.
    EXPECT_FALSE(bll->RequestClose());
    EXPECT_TRUE(bll->Has(kFlagClosing));
    ASSERT_TRUE(PumpUntil([&] { return window.Count(WM_CLOSE_WINDOW) == 1; }));
    EXPECT_EQ(ui.successDialogs, 0);
    EXPECT_TRUE(ui.errorDialogs.empty());
    // Read back from the file under the redirected settings folder: the close saved the chosen
    // format.
    CIConfigFile saved;
    saved.Bind(QString::fromUtf8(qgetenv("NORVALE_COMMON_APPDATA")) +
               QStringLiteral("/NorvaleConv/module-image/config_img.ini"));
    saved.LoadFromIni();
    EXPECT_EQ(saved.GetParam().format, QStringLiteral("PNG24"));
    // The window's close arrives again, now with nothing running.
    EXPECT_TRUE(bll->RequestClose());
    EXPECT_EQ(ui.destroyed, 1);
    // After the accepted close the interface was destroyed once and the list is empty.
    EXPECT_EQ(bll->Files().GetCount(), 0);
}

TEST_F(BatchTest, BesideTheSourceTheFolderFollowsTheLastResult)
{
    NORVALE_SKIP_WITHOUT_CORPUS();
    ASSERT_NO_FATAL_FAILURE(CollectSamples());
    const QString a = MakeImages(QStringLiteral("a"), 1);
    Import({a});
    // Outputs go beside each source, with one worker.
    bll->Param().outType = engine::OutputMode::BesideSource;
    bll->Param().threadCount = 1;
    bll->StartStopBatch();
    ASSERT_TRUE(WaitBatchEnd());
    // The output folder setting now names the folder of the last result.
    EXPECT_EQ(bll->Param().dir, a);
    EXPECT_EQ(ui.successDialogs, 1);
    EXPECT_EQ(CountState(kItemSucceeded), 1);
    // img0.jpg is the source itself, since the first sample is a JPG, so the output may carry the
    // (1) form of the name.
    EXPECT_TRUE(QFileInfo(a + QStringLiteral("/img0.jpg")).size() > 0 ||
                QFileInfo(a + QStringLiteral("/img0(1).jpg")).size() > 0);

    // Busy guard: editing while a run is active is refused with the tip.
    factory.readsOpen = false;
    bll->StartStopBatch();
    ui.tips.clear();
    // Refused while the run holds its read: the tip is shown and the row stays.
    bll->ClearAll();
    ASSERT_EQ(ui.tips.size(), 1u);
    EXPECT_EQ(ui.tips[0].text, QStringLiteral("正在执行转换操作中！\n请在转换完成后再执行此操作。"));
    EXPECT_EQ(bll->Files().GetCount(), 1);
    // Released so the run can end before TearDown.
    factory.readsOpen = true;
    ASSERT_TRUE(WaitBatchEnd());
}

TEST_F(BatchTest, TearingDownWhileWorkersDeliverResultsNeverHangs)
{
    NORVALE_SKIP_WITHOUT_CORPUS();
    ASSERT_NO_FATAL_FAILURE(CollectSamples());
    Import({MakeImages(QStringLiteral("in"), 6)});
    // Reads held until both workers wait, so results are still to come when the engine is
    // destroyed.
    factory.readsOpen = false;
    bll->StartStopBatch();
    ASSERT_TRUE(PumpUntil([&] { return factory.readsWaiting == 2; }));
    // The workers finish and send their results to this thread, which does not pump: the
    // engine's teardown answers those sends before it joins the workers.
    factory.readsOpen = true;
    bll.reset();
    // Either nothing was recorded, or no converted-file message reached the window's handler.
    EXPECT_TRUE(window.messages.empty() || window.Count(UM_FILE_CONVERTED) == 0)
        << "no result reached a handler of the engine being destroyed";
}

// Folders dropped into a chosen output folder keep their trees: same-named files three levels
// deep and in two roots land apart; a file dropped by itself and a linked folder in the tree do not.
TEST_F(BatchTest, KeepTreeMirrorsEachDroppedFolder)
{
    // A 3 by 2 binary PPM: the header, then 18 bytes, three per pixel.
    const QByteArray ppm = QByteArray("P6\n3 2\n255\n") + QByteArray(3 * 2 * 3, '\x7f');
    const QString tree = tmp.filePath(QStringLiteral("in/TREE")), other = tmp.filePath(QStringLiteral("in/b"));
    const QString outside = tmp.filePath(QStringLiteral("outside"));
    // TREE has files at three depths plus one in c; b is a second root with the same file name;
    // in/x.ppm is dropped by itself; outside lies beyond the tree.
    for (const QString& folder : {tree + QStringLiteral("/a/b"), tree + QStringLiteral("/c"), other, outside})
        QDir().mkpath(folder);
    for (const QString& file :
         {tree + QStringLiteral("/x.ppm"), tree + QStringLiteral("/a/x.ppm"), tree + QStringLiteral("/a/b/x.ppm"),
          tree + QStringLiteral("/c/x.ppm"), other + QStringLiteral("/x.ppm"), tmp.filePath(QStringLiteral("in/x.ppm")),
          outside + QStringLiteral("/y.ppm")})
        WriteFile(file, ppm);
    // TREE/linked points at outside; following it would add y.ppm as a seventh row.
    ASSERT_TRUE(QFile::link(outside, tree + QStringLiteral("/linked")));

    bll->Param().keepTree = true;
    Import({tree, other, tmp.filePath(QStringLiteral("in/x.ppm"))});
    // Four files in TREE, one in b and one dropped alone make six; the linked folder is not
    // entered.
    ASSERT_EQ(bll->Files().GetCount(), 6);
    bll->StartStopBatch();
    ASSERT_TRUE(WaitBatchEnd());
    EXPECT_EQ(CountState(kItemSucceeded), 6);

    const QString out = tmp.filePath(QStringLiteral("out"));
    QStringList written;
    QDirIterator it(out, QDir::Files, QDirIterator::Subdirectories);
    // Each path is relative to the output folder and starts with '/'.
    while (it.hasNext())
        written.append(it.next().mid(out.size()));
    written.sort();
    EXPECT_EQ(written,
              (QStringList{QStringLiteral("/TREE/a/b/x.jpg"), QStringLiteral("/TREE/a/x.jpg"),
                           QStringLiteral("/TREE/c/x.jpg"), QStringLiteral("/TREE/x.jpg"), QStringLiteral("/b/x.jpg"),
                           QStringLiteral("/x.jpg")}));
    // The linked folder gets nothing written into it.
    EXPECT_EQ(QDir(outside).entryList(QDir::Files), QStringList{QStringLiteral("y.ppm")});
}

// Settings that cannot be written are not dropped in silence: the first failure in a row says
// so, naming the file; once a save works again, a later failure is told again.
TEST_F(BatchTest, SettingsThatCannotBeSavedAreToldOnceInARow)
{
    // RefreshPage saves the settings, so a failed write shows here as a tip.
    bll->RefreshPage();
    ASSERT_TRUE(ui.tips.empty()) << "a working settings file says nothing";
    bll->Param().dir = QStringLiteral("a\nb");  // a line break cannot be stored in the file
    bll->RefreshPage();
    // Two failures in a row give a single tip.
    bll->RefreshPage();
    ASSERT_EQ(ui.tips.size(), 1u);
    EXPECT_TRUE(ui.tips[0].text.contains(CBLLMain::DefaultConfigPath())) << ui.tips[0].text.toStdString();
    bll->Param().dir = tmp.filePath(QStringLiteral("out"));
    // A successful save ends the run of failures, so the next failure is told again.
    bll->RefreshPage();
    EXPECT_EQ(ui.tips.size(), 1u);
    bll->Param().dir = QStringLiteral("c\nd");
    bll->RefreshPage();
    EXPECT_EQ(ui.tips.size(), 2u);
}

TEST(PickerStartFolder, TheFolderLastUsedThenPicturesThenHome)
{
    // HOME is pointed at a temporary folder so Pictures and the home fallback live there; EXPECT
    // rather than ASSERT in the loop keeps the restore at the end reachable.
    QTemporaryDir home;
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    const QString pictures = home.filePath(QStringLiteral("Pictures"));
    const QString last = home.filePath(QStringLiteral("shots"));
    QDir().mkpath(last);
    struct Case {
        QString lastUsed;
        bool picturesExist;
        QString expected;
    };
    // An existing last folder wins; a gone or empty one falls back to Pictures while it exists;
    // without Pictures the answer is home.
    const std::vector<Case> cases = {
        {last, true, last},
        {home.filePath(QStringLiteral("gone")), true, pictures},
        {QString(), true, pictures},
        {QString(), false, home.path()},
    };
    for (const Case& c : cases) {
        // Pictures is created or removed before each case, since only the last case needs it gone.
        c.picturesExist ? QDir().mkpath(pictures) : QDir(pictures).removeRecursively();
        EXPECT_EQ(engine::CBLLMain::PickerStartFolder(c.lastUsed), c.expected) << c.lastUsed.toStdString();
    }
    qputenv("HOME", savedHome);
}
