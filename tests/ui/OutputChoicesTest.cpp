// The output choices in the window: the dialog and its name preview, the preset menu's
// operations, the estimate beside the total progress and the sizes in the success message.
#include "CChoicesBar.h"
#include "CEngineBridge.h"
#include "CImgConvertMsg.h"
#include "COutputEstimate.h"
#include "DialogTestSupport.h"
#include "EventLoop.h"
#include "GatedFactory.h"
#include "Preset.h"
#include "SCtrlPart.h"
#include "SDlgOutputChoices.h"
#include "SDlgSuccess.h"
#include "SDlgTipChina.h"
#include "SampleFolders.h"
#include "ScriptedUi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace ui;
using Listed = SDlgOutputChoices::ListedFile;

TEST(OutputChoicesTest, PreviewShowsTheFirstNamesOrWhyNot)
{
    engine::CImgParam param;
    param.format = QStringLiteral("WEBP");
    param.resizeMode = engine::ResizeMode::LongSide;
    param.resizeLongSide = 1000;
    // Four files with their widths and heights. Each accepted case expects three names, so the
    // preview stops at the first three.
    const QList<Listed> files{{QStringLiteral("/p/IMG_1.jpg"), 4000, 3000},
                              {QStringLiteral("/p/IMG_2.png"), 300, 200},
                              {QStringLiteral("/p/IMG_3.jpg"), 10, 10},
                              {QStringLiteral("/p/IMG_4.jpg"), 10, 10}};
    struct Case {
        const char* pattern;
        QStringList names;  // empty: refused
    };
    // Worked: at long side 1000, 4000x3000 becomes 1000x750 and 300x200 becomes 1000x667, rounded
    // from 666.7. 10x10 becomes 1000x1000, so small images are enlarged. An empty pattern keeps
    // each base name with the webp extension, and {n:03} pads the index to 001.
    const Case cases[] = {
        {"", {QStringLiteral("IMG_1.webp"), QStringLiteral("IMG_2.webp"), QStringLiteral("IMG_3.webp")}},
        {"trip_{n:03}_{w}x{h}",
         {QStringLiteral("trip_001_1000x750.webp"), QStringLiteral("trip_002_1000x667.webp"),
          QStringLiteral("trip_003_1000x1000.webp")}},
        {"{name}/x", {}},
        {"{bad}", {}},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_EQ(SDlgOutputChoices::PreviewNames(QString::fromUtf8(c.pattern), param, files, error), c.names)
            << c.pattern;
        // An empty list must come with an error text, and a filled list with none.
        EXPECT_EQ(error.isEmpty(), !c.names.isEmpty()) << c.pattern;
    }
}

TEST(OutputChoicesTest, TheDialogWritesItsChoicesOnlyWhenConfirmedAndSafe)
{
    struct Case {
        const char* what;
        const char* pattern;
        const char* button;
        bool writes;
    };
    // Confirm, cancel, and confirm with a pattern that climbs out of the output folder. Only the
    // first should write.
    for (const Case& c : {Case{"ok", "{n:03}", "btn_ok", true}, Case{"cancel", "{n:03}", "btn_no", false},
                          Case{"unsafe", "../{name}", "btn_ok", false}}) {
        engine::CImgParam settings;
        SDlgOutputChoices dialog(settings, {{QStringLiteral("/p/a.jpg"), 10, 10}});
        QString preview;
        bool okEnabled = true;
        // All controls are set inside the dialog's loop, and the preview and OK state are read
        // before the click ends the dialog.
        RunActing(dialog, [&](widgets::SDlgBase& d) {
            d.Find<QComboBox>("cbx_existing")->setCurrentIndex(1);
            d.Find<QLineEdit>("edit_pattern")->setText(QString::fromUtf8(c.pattern));
            d.Find<QCheckBox>("check_keep_dates")->setChecked(true);
            d.Find<QSpinBox>("spin_max_size")->setValue(300);
            d.Find<QLineEdit>("edit_wm_text")->setText(QStringLiteral("© me"));
            d.Find<QComboBox>("cbx_wm_pos")->setCurrentIndex(0);
            preview = d.Find<QLabel>("txt_pattern_preview")->text();
            okEnabled = d.Find<QPushButton>("btn_ok")->isEnabled();
            Click(d, c.button);
            // A disabled OK ignores the click, so the loop is ended by hand with kCodeClosed.
            if (!okEnabled)
                d.EndDialog(widgets::kCodeClosed);
        });
        EXPECT_EQ(okEnabled, QLatin1String(c.what) != QLatin1String("unsafe")) << c.what;
        if (okEnabled) {
            // {n:03} on the one listed a.jpg gives 001.jpg, keeping the source's extension.
            EXPECT_EQ(preview, QStringLiteral("001.jpg")) << c.what;
        }
        // When nothing is written, each field keeps its default. That means existing not Skip, an
        // empty pattern, no dates, 0 bytes, no text and position 8; when written, combo index 1
        // stands for Skip.
        EXPECT_EQ(settings.existing == engine::ExistingOutput::Skip, c.writes) << c.what;
        EXPECT_EQ(settings.namePattern.isEmpty(), !c.writes) << c.what;
        EXPECT_EQ(settings.keepDates, c.writes) << c.what;
        // The spin box's 300 is stored as 300000 bytes, so the box counts in thousands of bytes.
        EXPECT_EQ(settings.maxBytes, c.writes ? 300000 : 0) << c.what;
        EXPECT_EQ(settings.watermark.text, c.writes ? QStringLiteral("© me") : QString()) << c.what;
        EXPECT_EQ(settings.watermark.position, c.writes ? 0 : 8) << c.what;
    }
}

namespace {

// Builds one conversion page on a bare host widget, with its own bridge, engine and fake disks
// instead of the whole window. Modal dialogs are answered OK and tip texts are collected.
class OutputChoicesPageTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    GatedFactory factory;
    FakeDisks disks;
    CEngineBridge bridge;
    std::unique_ptr<engine::CBLLMain> engine;
    QWidget host;
    // Members are initialised in declaration order, so host already exists when part is created as
    // its child; host owns it.
    widgets::SCtrlPart* part = new widgets::SCtrlPart(&host);
    std::unique_ptr<CImgConvertMsg> page;
    // One entry per tip shown, holding the tip's lines joined by spaces.
    QStringList tips;

    void SetUp() override
    {
        qputenv("NORVALE_COMMON_APPDATA", tmp.filePath(QStringLiteral("appdata")).toUtf8());
        // Clears the preset folder, so each test starts with no presets; TearDown clears it again.
        QDir(engine::PresetFolder()).removeRecursively();
        // 1 << 40 bytes of free space on /, so space on that disk is never short.
        disks.free[QStringLiteral("/")] = 1ull << 40;
        // The bridge is given the engine and the host as the owner of its dialogs before the page
        // is built on it.
        engine = std::make_unique<engine::CBLLMain>(bridge, factory, disks, QString());
        bridge.SetEngine(engine.get());
        bridge.SetDialogOwner(&host);
        (new QVBoxLayout(&host))->addWidget(part);
        page = std::make_unique<CImgConvertMsg>(part, bridge);
        page->SetSettings(&engine->Param());
        page->OnInit();
        page->SetRows(engine->Files());
        page->Refresh();
        // Tips are recorded as one joined line each, so a test can count how many were shown and
        // search their text.
        widgets::SDlgBase::SetModalHook([this](widgets::SDlgBase& dialog) {
            if (auto* tip = qobject_cast<SDlgTipChina*>(&dialog))
                tips += tip->Lines().join(u' ');
            return int(widgets::kCodeOk);
        });
    }
    void TearDown() override
    {
        // Waits for the engine to go idle before clearing the hook, so a late dialog still gets an
        // answer. The page is then destroyed and the presets removed.
        PumpUntil([this] { return !engine->IsWorking(); });
        widgets::SDlgBase::SetModalHook(nullptr);
        page.reset();
        QDir(engine::PresetFolder()).removeRecursively();
    }
};

}  // namespace

TEST_F(OutputChoicesPageTest, PresetsAreSavedAppliedRenamedAndDeletedFromThePage)
{
    CChoicesBar* bar = page->Choices();
    ASSERT_NE(bar, nullptr);
    // The preset button must share its parent with btn_add_file.
    EXPECT_EQ(bar->PresetButton()->parentWidget(),
              part->findChild<QWidget*>(QStringLiteral("btn_add_file"))->parentWidget());
    QString answer = QStringLiteral("web");
    // The asker stands in for the name prompt and returns answer by reference, so the later rename
    // gets the new name.
    bar->SetAsker([&answer](const QString&, const QString&, const QString&) { return answer; });

    engine::CImgParam& param = engine->Param();
    param.format = QStringLiteral("WEBP");
    param.quality = 70;
    param.existing = engine::ExistingOutput::Skip;
    bar->SavePreset();
    EXPECT_EQ(engine::PresetNames(), QStringList{QStringLiteral("web")});

    param.format = QStringLiteral("PNG");
    param.quality = 100;
    param.existing = engine::ExistingOutput::Rename;
    // All three values were changed away before applying, so each must come back from the saved
    // preset.
    bar->ApplyPreset(QStringLiteral("web"));
    EXPECT_EQ(param.format, QStringLiteral("WEBP"));
    EXPECT_EQ(param.quality, 70);
    EXPECT_EQ(param.existing, engine::ExistingOutput::Skip);

    answer = QStringLiteral("web small");
    bar->RenamePreset(QStringLiteral("web"));
    EXPECT_EQ(engine::PresetNames(), QStringList{QStringLiteral("web small")});

    // A damaged preset is refused with its name and line; nothing of it is applied.
    QFile file(engine::PresetPath(QStringLiteral("web small")));
    // Appending an unknown key damages the saved preset on disk.
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("colour = blue\n");
    file.close();
    // Quality is set to 100 first, so an applied preset would show as 70. The single tip must name
    // both the file and the unknown key.
    param.quality = 100;
    bar->ApplyPreset(QStringLiteral("web small"));
    EXPECT_EQ(param.quality, 100);
    ASSERT_EQ(tips.size(), 1);
    EXPECT_TRUE(tips.front().contains(QStringLiteral("web small.preset"))) << tips.front().toStdString();
    EXPECT_TRUE(tips.front().contains(QStringLiteral("colour"))) << tips.front().toStdString();

    bar->DeletePreset(QStringLiteral("web small"));
    EXPECT_TRUE(engine::PresetNames().isEmpty());
}

TEST_F(OutputChoicesPageTest, TheEstimateAppearsBesideTheTotalProgress)
{
    NORVALE_SKIP_WITHOUT_CORPUS();
    QLabel* label = page->EstimateLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->text().isEmpty()) << "nothing listed, nothing to estimate";
    const QString sample = QString::fromStdString(norvale::test::CorpusFile("png/rgba.png"));
    auto item = std::make_shared<engine::CIImage>(sample);
    item->width = item->height = 64;
    engine->Files().SetRow(item);
    page->Refresh();
    // The estimate arrives later, so the pump waits for the arrow that separates the before and
    // after sizes.
    ASSERT_TRUE(PumpUntil([&] { return label->text().contains(QStringLiteral("→")); })) << label->text().toStdString();
    // Only the part before the colon is compared, so the check does not depend on the estimated
    // figures.
    EXPECT_TRUE(label->text().startsWith(COutputEstimate::Text({1, 1, true}, false).section(u'：', 0, 0)));

    SDlgSuccess success;
    // 2048 and 1024 bytes show as 2.00KB and 1.00KB, with a saving of (2048 - 1024) / 2048 = 50
    // percent.
    success.SetSizes(2048, 1024);
    EXPECT_EQ(success.Find<QLabel>("txt_sizes")->text(), QStringLiteral("2.00KB → 1.00KB（节省 50%）"));
}

// A preset saved from the conversion page and applied by norvale-cli gives the same bytes as the
// window's own batch with those settings, file for file.
TEST_F(OutputChoicesPageTest, APresetSavedHereGivesTheCommandLineTheWindowsOutputs)
{
    // norvale-cli is given the window's configuration folder as its own.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    engine::ModuleConverterFactory().Start(engine->ModuleImageFolder());
    engine->SetMainWindow(bridge.Handle());
    engine->RefreshPage();
    QStringList sources;
    for (int i = 0; i < 4; ++i) {
        // Four images from 120x90 up to 171x123, filled with a pattern that varies by pixel and
        // index, so every output differs in size and content.
        QImage image(120 + 17 * i, 90 + 11 * i, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb((x * 7 + i * 40) % 256, (y * 5 + x) % 256, (x * y + i) % 256));
        // Even indices are saved as jpg and odd ones as png, so both formats are read.
        const QString path = tmp.filePath(QStringLiteral("in/p%1.%2").arg(i).arg(i % 2 ? "png" : "jpg"));
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(image.save(path, nullptr, 90));
        auto item = std::make_shared<engine::CIImage>(path);
        item->fileName = QFileInfo(path).fileName();
        item->width = image.width();
        item->height = image.height();
        engine->Files().SetRow(item);
        sources.append(path);
    }

    engine::CImgParam& param = engine->Param();
    param.format = QStringLiteral("JPG");
    param.quality = 77;
    param.resizeMode = engine::ResizeMode::LongSide;
    param.resizeLongSide = 100;
    param.metadata = engine::MetadataChoice::ColourProfileOnly;
    // At long side 100, the 120x90 source p0 is named p0-01-100x75.jpg.
    param.namePattern = QStringLiteral("{name}-{n:02}-{w}x{h}");
    param.outType = engine::OutputMode::Folder;
    param.dir = tmp.filePath(QStringLiteral("window"));
    param.createSubFolder = false;
    CChoicesBar* bar = page->Choices();
    bar->SetAsker([](const QString&, const QString&, const QString&) { return QStringLiteral("shared"); });
    bar->SavePreset();
    ASSERT_EQ(engine::PresetNames(), QStringList{QStringLiteral("shared")});
    // The preset is written under the generic config location, which norvale-cli is later given as
    // XDG_CONFIG_HOME.
    ASSERT_TRUE(QFile::exists(config + QStringLiteral("/norvale/presets/shared.preset")));

    // The success message is answered with kCodeCancel, and any other dialog with kCodeOk.
    widgets::SDlgBase::SetModalHook([](widgets::SDlgBase& dialog) {
        return int(qobject_cast<SDlgSuccess*>(&dialog) ? widgets::kCodeCancel : widgets::kCodeOk);
    });
    part->findChild<QPushButton*>(QStringLiteral("btn_batch_start "))->click();
    ASSERT_TRUE(PumpUntil([&] { return !engine->IsBusy(); }));
    // Sorted by name, so the two runs' listings can be compared as lists.
    const QStringList made = QDir(param.dir).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(made.size(), sources.size()) << made.join(u' ').toStdString();

    const QString cli = tmp.filePath(QStringLiteral("cli"));
    QProcess run;
    // The child inherits the environment, with the config home pointing at the window's folder so
    // it finds the preset, and its own separate appdata folder.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("NORVALE_COMMON_APPDATA"), tmp.filePath(QStringLiteral("cli-appdata")));
    run.setProcessEnvironment(env);
    run.start(QStringLiteral(NORVALE_CLI),
              QStringList{QStringLiteral("--preset"), QStringLiteral("shared"), QStringLiteral("-o"), cli} + sources);
    // Allows up to 300000 ms, five minutes, for the run.
    ASSERT_TRUE(run.waitForFinished(300000));
    ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    // Same file names, and for each name the same bytes as the window's output.
    EXPECT_EQ(QDir(cli).entryList(QDir::Files, QDir::Name), made);
    for (const QString& name : made) {
        QFile a(param.dir + u'/' + name), b(cli + u'/' + name);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_TRUE(a.readAll() == b.readAll()) << name.toStdString() << " differs";
    }
}
