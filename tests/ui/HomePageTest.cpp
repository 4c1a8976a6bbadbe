// The home page in the real window: its controls, a drop of files and folders that lists them
// and switches to the conversion page, and removing the last row returning to the home page.
#include "CBLLMain.h"
#include "CEngineBridge.h"
#include "CIAdapterList.h"
#include "CImgConvertMsg.h"
#include "CImgPartMgr.h"
#include "CRowActionBar.h"
#include "CUiRoot.h"
#include "UiTestSeams.h"
#include "EventLoop.h"
#include "SCtrlPart.h"
#include "SDlgAnalyProgress.h"
#include "SDlgBase.h"
#include "SMsgMain.h"
#include "SampleFolders.h"

#include <QAbstractItemView>
#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace ui;

namespace {

// A fixed path into the test corpus; the test that uses it checks that the file exists first.
const QString kSample = QString::fromStdString(norvale::test::CorpusFile("png/rgba.png"));

class HomePageTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    std::unique_ptr<CUiRoot> root;

    void SetUp() override
    {
        // Points the common app-data folder into the temporary folder, before the root is built.
        qputenv("NORVALE_COMMON_APPDATA", tmp.filePath(QStringLiteral("appdata")).toUtf8());
        // The analysis runs to its end as the user watches it; every other dialog is confirmed.
        widgets::SDlgBase::SetModalHook([](widgets::SDlgBase& dialog) {
            if (auto* analysis = qobject_cast<SDlgAnalyProgress*>(&dialog))
                return analysis->exec();
            // Every other dialog returns kCodeOk without being shown. That is how the removal
            // confirmations below are accepted.
            return int(widgets::kCodeOk);
        });
        root = std::make_unique<CUiRoot>(engine::ModuleConverterFactory(), TestSeams());
        // Built after the hook is set, and destroyed in TearDown before the hook is removed, so no
        // dialog it raises misses the hook.
        root->Build();
    }

    void TearDown() override
    {
        root.reset();
        widgets::SDlgBase::SetModalHook(nullptr);
    }

    // Found by object name on each call.
    QWidget* HomePart() const { return root->Window().findChild<QWidget*>(QStringLiteral("part_home")); }

    void Drop(QWidget* target, const QList<QUrl>& urls)
    {
        QMimeData data;
        data.setUrls(urls);
        // A drag enter is sent before the drop, in the order a real drag delivers them.
        QDragEnterEvent enter(QPoint(5, 5), Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        QDropEvent drop(QPointF(5, 5), Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
    }
};

TEST_F(HomePageTest, ShowsItsControlsAndTexts)
{
    QWidget* home = HomePart();
    EXPECT_EQ(home->findChild<QPushButton*>(QStringLiteral("btn_add_file"))->text(), QStringLiteral("添加文件"));
    EXPECT_EQ(home->findChild<QPushButton*>(QStringLiteral("btn_add_dir"))->text(), QStringLiteral("添加文件夹"));
    auto* area = home->findChild<QPushButton*>(QStringLiteral("btn_Drop_add_file"));
    ASSERT_NE(area, nullptr);
    EXPECT_TRUE(area->acceptDrops());
    QStringList lines;
    for (QLabel* label : area->findChildren<QLabel*>())
        lines.append(label->text());
    EXPECT_TRUE(lines.contains(QStringLiteral("请点击添加文件的方式或拖拽文件到此处")));
    EXPECT_TRUE(lines.contains(QStringLiteral("支持WEBP、JPG、PNG、HEIC、CR2、TGA等多种图片格式")));
}

TEST_F(HomePageTest, DroppedFolderIsListedAndRemovingTheLastRowReturnsHome)
{
    NORVALE_SKIP_WITHOUT_CORPUS();
    ASSERT_TRUE(QFileInfo(kSample).isFile()) << "sample missing: " << kSample.toStdString();
    const QString folder = tmp.filePath(QStringLiteral("photos"));
    QDir().mkpath(folder);
    QFile::copy(kSample, folder + QStringLiteral("/one.png"));
    QFile::copy(kSample, folder + QStringLiteral("/two.png"));
    QFile::copy(kSample, tmp.filePath(QStringLiteral("single.png")));

    QWidget* area = HomePart()->findChild<QWidget*>(QStringLiteral("btn_Drop_add_file"));
    // The folder gives two files and the single file one, three in all.
    Drop(area, {QUrl::fromLocalFile(folder), QUrl::fromLocalFile(tmp.filePath(QStringLiteral("single.png")))});
    engine::CBLLMain& engine = root->Engine();
    // Page 1 is the conversion page the drop must switch to, and the files must be listed there.
    ASSERT_TRUE(PumpUntil([&] { return root->Pages().CurrentNumber() == 1 && engine.Files().GetCount() == 3; }));

    auto* page = dynamic_cast<CImgConvertMsg*>(root->Pages().Current());
    ASSERT_NE(page, nullptr);
    QWidget* part = page->Part();
    EXPECT_EQ(part->findChild<QLabel*>(QStringLiteral("text_file_num"))->text(), QStringLiteral("源图片文件（3个）"));
    const QModelIndex first = page->Model()->index(0);
    EXPECT_FALSE(first.data(Qt::DisplayRole).toString().isEmpty());
    EXPECT_FALSE(first.data(CIAdapterList::SizeTextRole).toString().isEmpty());
    // The dimension text must hold exactly one '*'.
    EXPECT_EQ(first.data(CIAdapterList::DimTextRole).toString().count(u'*'), 1);

    // A text dropped on the list imports nothing.
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    QDropEvent dropText(QPointF(5, 5), Qt::LinkAction, &text, Qt::LeftButton, Qt::NoModifier);
    // Only plain text is offered, with no URLs, and it goes to the list's viewport, where drops
    // land.
    QCoreApplication::sendEvent(part->findChild<QAbstractItemView*>()->viewport(), &dropText);
    EXPECT_EQ(engine.Files().GetCount(), 3);

    CRowActionBar* actions = page->RowActions();
    // Row 0 is removed each time, so the count falls 3, 2, 1, 0. After the last row is gone, the
    // window must be back on page 0.
    for (int left = 3; left > 0; --left) {
        actions->SetRow(0);
        actions->ButtonAt(CRowActionBar::Remove)->click();  // confirmed by the hook
        EXPECT_EQ(engine.Files().GetCount(), left - 1);
    }
    EXPECT_EQ(root->Pages().CurrentNumber(), 0);
}

}  // namespace
