/*
 * Decides whether a batch may write into its output folder, and offers another fixed drive when it
 * may not. CheckOutputDir creates the folder chain, probes it with FolderIsWritable and compares
 * its free space with kMinFreeBytes; on failure RecommendedFolder ranks the fixed-drive mount
 * points from IDiskInfo by free space and takes the first Usable one, and a dialog through
 * IEngineUi decides whether `dir` is replaced. OpenOutputFolder runs the same check without
 * strictness before showing the folder.
 */
#include "OutputDirCheck.h"
#include "Text.h"

#include "OutputPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace engine {

namespace {

// A folder we may recommend: it exists (or can be made) and we can write into it.
bool Usable(const QString& root)
{
    // An existing folder is judged by write permission alone; a missing one by whether its chain
    // can be made, after which the folders made are removed again.
    if (QFileInfo(root).isDir())
        return ::access(QFile::encodeName(root).constData(), W_OK) == 0;
    if (!QDir().mkpath(root))
        return false;
    QDir().rmpath(root);
    return true;
}

// Mount points of fixed drives, most free space first; the checked folder itself without any.
QString RecommendedFolder(const QString& folder, IDiskInfo& disks)
{
    const shell::DriveMap drives = disks.Drives();
    const auto fixed = drives.find(shell::kDriveFixed);
    if (fixed == drives.end() || fixed->second.empty())
        return folder;
    std::vector<std::pair<uint64_t, QString>> bySpace;
    for (const QString& root : fixed->second)
        bySpace.emplace_back(disks.FreeBytes(root), root);
    // stable_sort keeps the drive map's order among drives with equal free space.
    std::stable_sort(bySpace.begin(), bySpace.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [free, root] : bySpace) {
        if (Usable(root))
            return root;
    }
    return folder;
}

}  // namespace

bool FolderIsWritable(const QString& folder)
{
    // Each probe is an exclusive create, so an existing "test" file is never touched; up to 1000
    // names are tried, and only EEXIST moves on to the next.
    for (int n = 0; n < 1000; ++n) {
        const QString name = n == 0 ? QStringLiteral("test") : QStringLiteral("test(%1)").arg(n);
        const QString probe = folder + u'/' + name;
        const int error = CreateNewFile(probe);
        if (error == 0) {
            QFile::remove(probe);
            return true;
        }
        if (error != EEXIST)
            return false;
    }
    return false;
}

bool CheckOutputDir(QString& dir, bool strict, bool createSubFolder, IEngineUi& ui, IDiskInfo& disks)
{
    const QString folder = OutputFolderIn(dir, createSubFolder);
    const bool writable = CreateFolderChain(folder) && FolderIsWritable(folder);
    // The folder exists, is writable and has at least 100 MiB free.
    if (writable && disks.FreeBytes(folder) >= kMinFreeBytes)
        return true;

    const QString recommended = RecommendedFolder(folder, disks);
    // With no other drive to offer, the check passes without asking.
    if (recommended == folder)
        return true;
    const QString target = OutputFolderIn(recommended, createSubFolder);

    int answer = kDialogCancel;
    // A writable folder gets here only when short of space: without `strict` that returns false
    // silently, otherwise the space dialog is shown. An unwritable folder always gets the dialog.
    if (writable) {
        if (!strict)
            return false;
        answer =
            ui.ShowTip(shell::Text::tr("磁盘空间不足"),
                       shell::Text::tr("输出目录剩余空间不足，继续处理可能导致部分任务失败，推荐导出至%1").arg(target),
                       shell::Text::tr("更换到推荐目录"), shell::Text::tr("取消"));
    } else {
        answer = ui.ShowTip(shell::Text::tr("提示"), shell::Text::tr("当前路径无法创建，推荐导出至%1").arg(target),
                            shell::Text::tr("确认"), shell::Text::tr("取消"));
    }
    if (answer != kDialogOk)
        return false;
    // The drive root, not `target`, replaces `dir`, because OutputFolderIn adds the sub-folder
    // again wherever `dir` is used.
    dir = recommended;
    return true;
}

void OpenOutputFolder(CImgParam& param, IEngineUi& ui, IDiskInfo& disks)
{
    // The result is ignored; the call only lets an unusable folder be swapped for the recommended
    // drive before the folder is opened, and the page is refreshed after `param.dir` may have
    // changed.
    CheckOutputDir(param.dir, false, param.createSubFolder, ui, disks);
    ui.RefreshPage();
    const QString folder = OutputFolderIn(param.dir, param.createSubFolder);
    CreateFolderChain(folder);
    if (QFileInfo(folder).isDir())
        ui.OpenFolder(folder);
    else
        ui.ShowTip(shell::Text::tr("提示"), shell::Text::tr("该输出目录不存在！\n%1").arg(folder),
                   shell::Text::tr("确认"), shell::Text::tr("取消"));
}

}  // namespace engine
