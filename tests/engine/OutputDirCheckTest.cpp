/*
 * Tests CheckOutputDir and OpenOutputFolder without real dialogs or disks. ui records each tip it
 * is shown and answers with a scripted answer; disks reports the fixed drives and the free space
 * for each path. SetUp gives every test two drives, with 20000 MiB free on the big one, while the
 * out folder itself is not created and each test sets its free space. The cases cover a folder
 * that passes, too little space, a folder that cannot be created, no other drive, and opening the
 * output folder.
 */
#include "OutputDirCheck.h"
#include "ScriptedUi.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace engine;

namespace {

// 2^20 = 1048576 bytes.
constexpr uint64_t kMiB = 1ull << 20;

class OutputDirCheckTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    // Members are initialised in the order they are declared, so tmp exists before its filePath is
    // used here.
    QString out = tmp.filePath(QStringLiteral("out"));
    QString bigDrive = tmp.filePath(QStringLiteral("big"));
    QString smallDrive = tmp.filePath(QStringLiteral("small"));
    ScriptedUi ui;
    FakeDisks disks;

    void SetUp() override
    {
        QDir().mkpath(bigDrive);
        QDir().mkpath(smallDrive);
        // The smaller drive is listed first, so a test that expects bigDrive shows that the choice
        // goes by free space and not by list order.
        disks.drives[shell::kDriveFixed] = {smallDrive, bigDrive};
        disks.free[smallDrive] = 10000 * kMiB;
        disks.free[bigDrive] = 20000 * kMiB;
    }
};

}  // namespace

TEST_F(OutputDirCheckTest, WritableFolderWithSpacePassesAndGetsItsSubFolder)
{
    disks.free[out] = 100 * kMiB;  // exactly the minimum
    QString dir = out;
    // With the third argument true, the check leaves out/Norvale in place and holds no files.
    EXPECT_TRUE(CheckOutputDir(dir, true, true, ui, disks));
    EXPECT_EQ(dir, out);
    EXPECT_TRUE(ui.tips.empty());
    EXPECT_TRUE(QDir(out + QStringLiteral("/Norvale")).exists());
    EXPECT_TRUE(QDir(out + QStringLiteral("/Norvale")).entryList(QDir::Files).isEmpty());  // probe removed
}

TEST_F(OutputDirCheckTest, ShortOfSpaceOffersTheDriveWithMostFreeSpace)
{
    disks.free[out] = 50 * kMiB;
    QString dir = out;
    // 50 MiB is below the minimum. The answer OK accepts the tip, which offers the drive with
    // 20000 MiB free.
    ui.answer = kDialogOk;
    EXPECT_TRUE(CheckOutputDir(dir, true, true, ui, disks));
    ASSERT_EQ(ui.tips.size(), 1u);
    EXPECT_EQ(ui.tips[0].title, QStringLiteral("磁盘空间不足"));
    EXPECT_EQ(ui.tips[0].text,
              QStringLiteral("输出目录剩余空间不足，继续处理可能导致部分任务失败，推荐导出至") + bigDrive +
                  QStringLiteral("/Norvale"));
    EXPECT_EQ(ui.tips[0].confirm, QStringLiteral("更换到推荐目录"));
    EXPECT_EQ(ui.tips[0].cancel, QStringLiteral("取消"));
    // The tip names the drive's sub-folder, but dir becomes the drive root, and the sub-folder is
    // added later.
    EXPECT_EQ(dir, bigDrive);  // the root, without the sub-folder

    QString cancelled = out;
    ui.answer = kDialogCancel;
    // A cancelled tip returns false and leaves dir as it was.
    EXPECT_FALSE(CheckOutputDir(cancelled, true, true, ui, disks));
    EXPECT_EQ(cancelled, out);

    // Not strict (before opening the folder): no question, just false.
    ui.tips.clear();
    EXPECT_FALSE(CheckOutputDir(cancelled, false, true, ui, disks));
    EXPECT_TRUE(ui.tips.empty());
}

TEST_F(OutputDirCheckTest, FolderThatCannotBeCreatedSaysSoInBothModes)
{
    QFile blocker(tmp.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // One path sits below an ordinary file, and /proc cannot take new folders. 1000 MiB of free
    // space is given, so space is not the reason for the tip.
    for (const QString& unusable : {tmp.filePath(QStringLiteral("file/sub")), QStringLiteral("/proc")}) {
        for (bool strict : {true, false}) {
            ui.tips.clear();
            ui.answer = kDialogOk;
            QString dir = unusable;
            disks.free[unusable] = 1000 * kMiB;
            // Both modes ask, accept the answer OK, and switch to bigDrive. With the third
            // argument false, the tip names the drive without the sub-folder.
            EXPECT_TRUE(CheckOutputDir(dir, strict, false, ui, disks)) << unusable.toStdString();
            ASSERT_EQ(ui.tips.size(), 1u);
            EXPECT_EQ(ui.tips[0].title, QStringLiteral("提示"));
            EXPECT_EQ(ui.tips[0].text, QStringLiteral("当前路径无法创建，推荐导出至") + bigDrive);
            EXPECT_EQ(ui.tips[0].confirm, QStringLiteral("确认"));
            EXPECT_EQ(dir, bigDrive);
        }
    }
}

TEST_F(OutputDirCheckTest, WithoutAnyOtherDriveTheFolderItselfIsAccepted)
{
    disks.drives.clear();
    disks.free[out] = 1 * kMiB;
    QString dir = out;
    // With no drive to offer, even 1 MiB is accepted without a tip.
    EXPECT_TRUE(CheckOutputDir(dir, true, false, ui, disks));
    EXPECT_TRUE(ui.tips.empty());
}

TEST_F(OutputDirCheckTest, OpenOutputFolderCreatesAndOpensIt)
{
    disks.free[out] = 1000 * kMiB;
    CImgParam param;
    param.dir = out;
    // createSubFolder is on by default, so out/Norvale is created and opened after one refresh.
    OpenOutputFolder(param, ui, disks);
    EXPECT_EQ(ui.refreshes, 1);
    EXPECT_EQ(ui.opened, QStringList{out + QStringLiteral("/Norvale")});

    ScriptedUi missingUi;
    CImgParam blocked;
    blocked.dir = QStringLiteral("/proc/no-such");
    blocked.createSubFolder = false;
    FakeDisks none;
    // The folder cannot be created and there is no drive to offer, so only the missing-folder tip
    // is shown, with the path on its own line.
    OpenOutputFolder(blocked, missingUi, none);
    EXPECT_TRUE(missingUi.opened.isEmpty());
    ASSERT_EQ(missingUi.tips.size(), 1u);  // no other drive to offer: only the missing folder is told
    EXPECT_EQ(missingUi.tips[0].text, QStringLiteral("该输出目录不存在！\n/proc/no-such"));
}
