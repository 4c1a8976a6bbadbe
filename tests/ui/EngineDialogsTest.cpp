// The window's dialogs driven by the engine, as a user meets them: importing a folder with bad
// files shows them grouped by reason, and closing the analysis dialog of a long import stops it
// and keeps what was analysed.
#include "CBLLMain.h"
#include "CEngineBridge.h"
#include "CErrorListModel.h"
#include "DialogTestSupport.h"
#include "EventLoop.h"
#include "GatedFactory.h"
#include "QuillImageConvert.h"
#include "SDlgAnalyProgress.h"
#include "SDlgErrorFile.h"
#include "ScriptedUi.h"
#include "SampleFolders.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ui;

namespace {

// One row of the error list as the user sees it. It holds the shown text, whether it is a group
// heading, whether it opens an edit box, and the kDetailRole text shown under a path.
struct ShownRow {
    QString text;
    bool heading;
    bool editable;
    QString reason;
};

class EngineDialogsTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    GatedFactory factory;
    FakeDisks disks;
    CEngineBridge bridge;
    // Held by pointer so it is built in SetUp only after the corpus check, and destroyed in
    // TearDown after the hook is removed and before the members it was given.
    std::unique_ptr<engine::CBLLMain> bll;
    QString sample = QString::fromStdString(norvale::test::CorpusFile("png/rgba.png"));
    // Answer increases these two counts; Drop waits on their sum to learn that the engine opened a
    // new dialog.
    int analysisDialogs = 0;
    std::vector<std::vector<ShownRow>> errorDialogs;
    // Set by a test before Drop; it runs inside the analysis dialog's loop once that loop starts.
    std::function<void(SDlgAnalyProgress&)> duringAnalysis;

    void SetUp() override
    {
        // When skipped, bll stays null, and the reset in TearDown does nothing.
        NORVALE_SKIP_WITHOUT_CORPUS();
        ASSERT_TRUE(QFileInfo(sample).isFile()) << "sample missing: " << sample.toStdString();
        bll = std::make_unique<engine::CBLLMain>(bridge, factory, disks, QString());
        const std::string images = bll->ModuleImageFolder().toStdString();
        QDir().mkpath(bll->ModuleImageFolder());
        // The image folder must exist before OnInitMagick is given it and the error log path
        // inside it.
        OnInitMagick(".", images.c_str(), (images + "/Errorlog.txt").c_str());
        bridge.SetEngine(bll.get());
        bll->SetMainWindow(bridge.Handle());
        // Installed last, once the engine is wired to the bridge, so every dialog the engine opens
        // goes through Answer instead of a real user.
        widgets::SDlgBase::SetModalHook([this](widgets::SDlgBase& dialog) { return Answer(dialog); });
    }

    void TearDown() override
    {
        widgets::SDlgBase::SetModalHook(nullptr);
        bll.reset();
    }

    // The user: watches the analysis run to its end, reads the error list and presses OK.
    int Answer(widgets::SDlgBase& dialog)
    {
        if (auto* analysis = qobject_cast<SDlgAnalyProgress*>(&dialog)) {
            ++analysisDialogs;
            // The zero-delay timer fires only once exec's loop is running. Because it uses the
            // dialog as context, it is dropped if the dialog goes first.
            if (duringAnalysis)
                QTimer::singleShot(0, analysis, [this, analysis] { duringAnalysis(*analysis); });
            return analysis->exec();
        }
        if (auto* errors = qobject_cast<SDlgErrorFile*>(&dialog)) {
            const QAbstractItemModel* model = errors->ListView()->model();
            std::vector<ShownRow> rows;
            for (int i = 0; i < model->rowCount(); ++i) {
                const QModelIndex index = model->index(i, 0);
                // Reads the shown text, the heading flag, whether the row is editable, and the
                // reason under a path.
                rows.push_back({index.data().toString(), index.data(CErrorListModel::kHeadingRole).toBool(),
                                bool(model->flags(index) & Qt::ItemIsEditable),
                                index.data(CErrorListModel::kDetailRole).toString()});
            }
            errorDialogs.push_back(rows);
            // The dialog is never exec'd. Clicking OK ends it, and the code that click left in
            // result() is returned to the engine.
            Click(dialog, "btn_ok");
            return dialog.result();
        }
        // Any other dialog is answered as closed without being shown.
        return widgets::kCodeClosed;
    }

    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = tmp.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }

    QString Copy(const QString& name)
    {
        const QString path = tmp.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::copy(sample, path);
        return path;
    }

    // Drops the paths and waits until the import they queued has been handled.
    void Drop(const QStringList& paths)
    {
        // Counts the dialogs seen so far. The wait ends only after at least one more dialog came
        // and the engine holds no pending paths, so each drop must open one.
        const int before = analysisDialogs + int(errorDialogs.size());
        bll->DropPaths(paths);
        PumpUntil([&] { return analysisDialogs + int(errorDialogs.size()) > before && bll->Pending().isEmpty(); });
    }
};

TEST_F(EngineDialogsTest, AnImportsBadFilesAreListedByReason)
{
    const QString listed = Copy(QStringLiteral("in/listed.png"));
    Drop({listed});
    ASSERT_EQ(bll->Files().GetCount(), 1);
    ASSERT_TRUE(errorDialogs.empty());

    const QString textFile = Write(QStringLiteral("in/notes.txt"), "hello");
    const QString docFile = Write(QStringLiteral("in/letter.doc"), "hello");
    // The eight bytes a PNG file starts with, followed by 64 'x' bytes. The file passes as a PNG
    // by its start but cannot be parsed.
    const QString broken =
        Write(QStringLiteral("in/broken.png"), QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, 'x'));
    // The folder holds listed.png again, already in the list, plus two non-images and the broken
    // PNG. That gives three groups: 3 headings plus 4 paths make 7 rows.
    Drop({tmp.filePath(QStringLiteral("in"))});

    ASSERT_EQ(errorDialogs.size(), 1u);
    const std::vector<ShownRow>& rows = errorDialogs[0];
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0].text, QStringLiteral("不兼容该文件格式"));
    // Compared as a set because the test fixes no order between the two incompatible files.
    EXPECT_EQ((QSet<QString>{rows[1].text, rows[2].text}), (QSet<QString>{textFile, docFile}));
    EXPECT_EQ(rows[3].text, QStringLiteral("已存在文件"));
    EXPECT_EQ(rows[4].text, listed);
    EXPECT_EQ(rows[5].text, QStringLiteral("解析失败"));
    EXPECT_EQ(rows[6].text, broken);
    EXPECT_EQ(rows[6].reason, QStringLiteral("文件已损坏，或不是其扩展名所示的 PNG 格式"))
        << "the reason under the path";
    for (const ShownRow& row : rows)
        EXPECT_EQ(row.editable, !row.heading) << row.text.toStdString() << ": paths can be selected and copied";
    // The error list is counted after the dialog's OK, which must have emptied it.
    EXPECT_EQ(bll->Errors().Count(), 0) << "ending the dialog cleared the list";
}

TEST_F(EngineDialogsTest, ClosingTheAnalysisOfALongImportStopsItAndKeepsWhatWasDone)
{
    // Names run img000.png to img499.png, padded to three digits.
    for (int i = 0; i < 500; ++i)
        Copy(QStringLiteral("many/img%1.png").arg(i, 3, 10, QLatin1Char('0')));
    bll->SetAnalysisThreads(1);  // the probes in turn: the fourth is held
    // With one thread the probes run one after another. The fourth is held while probesOpen is
    // false, so exactly three files are done when the close is clicked.
    factory.holdProbeNumber = 4;
    factory.probesOpen = false;
    bool openWhileStopping = false;
    qint64 stopMs = -1;
    QElapsedTimer sinceClose;
    duringAnalysis = [&](SDlgAnalyProgress& dialog) {
        // Waits until the fourth probe has started, so the close lands while analysis is blocked
        // in it.
        PumpUntil([&] { return factory.probes >= 4; });
        sinceClose.start();
        Click(dialog, "btn_close");
        QCoreApplication::processEvents();
        // While the held probe still runs, the dialog must stay up in its cancelling state rather
        // than vanish at once.
        openWhileStopping = dialog.isVisible() && dialog.IsCancelling();
        // The probe is released only after the check above, so the stop can finish. The finished
        // signal then records how long the stop took.
        factory.probesOpen = true;
        QObject::connect(&dialog, &QDialog::finished, [&] { stopMs = sinceClose.elapsed(); });
    };
    Drop({tmp.filePath(QStringLiteral("many"))});
    EXPECT_EQ(analysisDialogs, 1);
    EXPECT_TRUE(openWhileStopping);
    EXPECT_EQ(bll->Files().GetCount(), 3) << "the three files analysed before the close";
    EXPECT_TRUE(errorDialogs.empty());
    // A negative value means finished never fired after the close.
    EXPECT_GE(stopMs, 0);
    std::printf("analysis stopped %lld ms after the close button\n", static_cast<long long>(stopMs));
}

}  // namespace
