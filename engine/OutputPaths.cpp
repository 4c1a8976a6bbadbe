/*
 * Builds and reserves output paths. Path helpers split strings at "/" and ".", OutputFolderIn and
 * OutputFolder pick the destination folder, and PlannedOutputPath adds mirrored sub-folders for
 * keepTree before UniqueOutputPath or ClaimOutputPath settle the final name. A name is reserved by
 * creating an empty file with O_EXCL while g_reservation is held, and each path handed out is
 * recorded in g_claimed so later tasks of the same batch do not skip, replace or reuse it;
 * ForgetOutputClaims clears that set between batches.
 */
#include "OutputPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

QString FolderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    // Example: "/a/b.jpg" gives "/a/"; "b.jpg", with no slash, is returned whole.
    return slash < 0 ? path : path.left(slash + 1);
}

QString TitleOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return {};
    const QString name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // Example: "/a/x.tar.gz" gives "x.tar"; "/a/.hidden" gives an empty title.
    return dot < 0 ? name : name.left(dot);
}

QString ExtensionOf(const QString& path)
{
    // The last dot may lie in a folder name: "/a.b/c" gives "b/c".
    const qsizetype dot = path.lastIndexOf(u'.');
    return dot < 0 ? QString() : path.mid(dot + 1);
}

bool CreateFolderChain(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    // The mkpath result is not used; the directory test afterwards also covers a folder that
    // already existed.
    QDir().mkpath(folder);
    return QFileInfo(folder).isDir();
}

QString OutputExtension(const QString& format)
{
    // Example: "PNG24" becomes "png", "JPG" becomes "jpg".
    return (format.contains(QStringLiteral("PNG")) ? QStringLiteral("PNG") : format).toLower();
}

namespace {

QString WithSlash(const QString& folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

QString OutputFolder(const QString& source, const CImgParam& param)
{
    return WithSlash(
        OutputFolderIn(param.outType == OutputMode::Folder ? param.dir : FolderOf(source), param.createSubFolder));
}

bool Taken(const QString& path)
{
    // A dangling link counts as taken, although exists() reports false for it.
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

// An MPC output is two files: the header and its pixel cache "name.cache" beside it.
QString CompanionOf(const QString& path)
{
    if (ExtensionOf(path).compare(QLatin1String("mpc"), Qt::CaseInsensitive) != 0)
        return {};
    // Example: "/o/pic.mpc" gives "/o/pic.cache"; any other extension gives an empty string.
    return FolderOf(path) + TitleOf(path) + QLatin1String(".cache");
}

}  // namespace

QString FolderNameIn(const QString& parent, const QString& name)
{
    // After 1000 tries it falls back to `name` itself.
    for (int n = 0; n < 1000; ++n) {
        const QString candidate = n == 0 ? name : name + QStringLiteral("(%1)").arg(n);
        const QFileInfo info(WithSlash(parent) + candidate);
        // A link would send the outputs wherever it points; a file cannot hold them.
        if (!info.exists() && !info.isSymLink())
            return candidate;
        if (info.isDir() && !info.isSymLink())
            return candidate;
    }
    return name;
}

QString SubFolderName(const QString& parent)
{
    return FolderNameIn(parent, QLatin1String(CImgParam::kSubFolderName));
}

QStringList MirroredFolders(const QString& source, const QString& root)
{
    QString base = root;
    // Trailing slashes are dropped but "/" stays, so for the root "/" the prefix is "/" and the
    // root name is empty.
    while (base.size() > 1 && base.endsWith(u'/'))
        base.chop(1);
    const QString prefix = WithSlash(base);
    if (base.isEmpty() || !source.startsWith(prefix))
        return {};
    // Example: root "/in/TREE", source "/in/TREE/a/b/x.jpg": the rest splits into a, b, x.jpg;
    // dropping the file name and prepending TREE gives TREE, a, b.
    QStringList folders = source.mid(prefix.size()).split(u'/');
    folders.removeLast();  // the file's own name
    const QString rootName = base.mid(base.lastIndexOf(u'/') + 1);
    if (!rootName.isEmpty())
        folders.prepend(rootName);
    // The names come from a folder walk; one that could climb out of the output folder is refused.
    for (const QString& folder : folders) {
        // An empty segment comes from a doubled slash in `source`.
        if (folder.isEmpty() || folder == u'.' || folder == QLatin1String(".."))
            return {};
    }
    return folders;
}

QString OutputFolderIn(const QString& parent, bool createSubFolder)
{
    // SubFolderName looks at the disk, so the result can change between calls when a link or file
    // appears under the sub-folder's name.
    QString folder = createSubFolder ? WithSlash(parent) + SubFolderName(parent) : parent;
    // Example: "/out/" becomes "/out", while "/" stays "/".
    if (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    return folder;
}

int CreateNewFile(const QString& path)
{
    // With O_CREAT, O_EXCL makes the call fail with EEXIST instead of opening an existing file,
    // and a name that is a link also counts as existing.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

namespace {

std::mutex g_reservation;  // one reservation at a time, process-wide
// Read and changed only while g_reservation is held.
QSet<QString> g_claimed;   // outputs given out since the batch began

QString UniqueOutputPathLocked(const QString& path)
{
    const QString folder = FolderOf(path);
    const QString title = TitleOf(path);
    const QString extension = ExtensionOf(path);
    QString candidate = path;
    // No upper bound: it counts until a name is free and not lost to EEXIST. Example: with pic.jpg
    // and pic(1).jpg present, it returns pic(2).jpg.
    for (int n = 0;; ++n) {
        if (n > 0)
            candidate = folder + title + QStringLiteral("(%1)").arg(n) + u'.' + extension;
        const QString companion = CompanionOf(candidate);
        // For MPC the cache companion must be free too, so both files of one output share the same
        // numbered title.
        if (Taken(candidate) || (!companion.isEmpty() && Taken(companion)))
            continue;
        // Another process may win the race between the test and the creation: then try the next
        // name. Other failures (no folder, no rights) are the writer's to report.
        if (CreateNewFile(candidate) != EEXIST) {
            // Recorded even when creation failed for a reason other than EEXIST, so the name is
            // still never given out twice in the batch.
            g_claimed.insert(candidate);
            return candidate;
        }
    }
}

bool SameFile(const QString& a, const QString& b)
{
    struct stat sa {
    }, sb{};
    // The same device and inode means the same file even under another path or hard link; false
    // when either cannot be stat'ed.
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0 &&
        sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

QString UniqueOutputPath(const QString& path)
{
    // Holding the lock across test and create keeps parallel tasks of this process from receiving
    // the same name.
    std::lock_guard<std::mutex> lock(g_reservation);
    return UniqueOutputPathLocked(path);
}

OutputClaim ClaimOutputPath(const QString& path, ExistingOutput policy, const QString& source)
{
    std::lock_guard<std::mutex> lock(g_reservation);
    if (policy == ExistingOutput::Rename)
        return {UniqueOutputPathLocked(path), true, {}};
    const QString companion = CompanionOf(path);
    const bool taken = Taken(path) || (!companion.isEmpty() && Taken(companion));
    if (policy == ExistingOutput::Skip) {
        // Skip also refuses a name another task of this batch took, even if that task's file is
        // gone.
        if (taken || g_claimed.contains(path))
            return {};
        // Losing the creation race to another process is also a skip.
        if (CreateNewFile(path) == EEXIST)
            return {};
        g_claimed.insert(path);
        return {path, true, {}};
    }
    // Replace: only a plain file that is neither the source nor this batch's own output.
    const QFileInfo info(path);
    const bool replaceable = !g_claimed.contains(path) && companion.isEmpty() && !info.isSymLink() &&
        (!info.exists() || (info.isFile() && !SameFile(path, source)));
    if (!replaceable)
        return {UniqueOutputPathLocked(path), true, {}};
    // A free name is reserved by creating it; an existing replaceable file is left in place.
    if (!info.exists() && CreateNewFile(path) == 0) {
        g_claimed.insert(path);
        return {path, true, {}};
    }
    // Reached for an existing file, or a free name whose creation failed; either way it is
    // unreserved, and recording it keeps any later task of the batch from replacing it.
    g_claimed.insert(path);
    return {path, false, {}};
}

void ForgetOutputClaims()
{
    std::lock_guard<std::mutex> lock(g_reservation);
    g_claimed.clear();
}

QHash<QString, QString> TopFolderNames(const QStringList& roots)
{
    QHash<QString, QString> names;
    QSet<QString> used;
    // Keyed by the root string as given, so "/a/photos" and "/a/photos/" are separate entries,
    // though both trim to the same name.
    for (QString root : roots) {
        QString base = root;
        while (base.size() > 1 && base.endsWith(u'/'))
            base.chop(1);
        if (base.isEmpty() || names.contains(root))
            continue;
        const QString own = base.mid(base.lastIndexOf(u'/') + 1);
        QString name = own;
        // Example: roots "/x/photos" and "/y/photos" get "photos" and "photos(1)"; a third gets
        // "photos(2)".
        for (int n = 1; used.contains(name); ++n)
            name = own + QStringLiteral("(%1)").arg(n);
        used.insert(name);
        names.insert(root, name);
    }
    return names;
}

bool IsOwnOutputFolder(const QString& folder, const CImgParam& param)
{
    QString path = folder;
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    if (param.outType == OutputMode::BesideSource) {
        // Beside the sources, the folder counts only when sub-folders are on and its last name
        // equals what SubFolderName gives for its parent.
        const QString parent = FolderOf(path);
        return param.createSubFolder && path.mid(parent.size()) == SubFolderName(parent);
    }
    // Canonical paths see through links and "..", and are empty for a missing folder, which then
    // never matches.
    const QString outputs = QFileInfo(OutputFolderIn(param.dir, param.createSubFolder)).canonicalFilePath();
    return !outputs.isEmpty() && QFileInfo(path).canonicalFilePath() == outputs;
}

QString PlannedOutputPath(const QString& source, const CImgParam& param, const QString& root, const QString& topName,
                          const QString& title)
{
    QString folder = OutputFolder(source, param);
    // Mirroring applies only with a chosen output folder and a known walk root.
    if (param.keepTree && param.outType == OutputMode::Folder && !root.isEmpty()) {
        QStringList names = MirroredFolders(source, root);
        if (!names.isEmpty() && !topName.isEmpty())
            names.front() = topName;
        for (const QString& name : names)
            folder += FolderNameIn(folder, name) + u'/';
    }
    // The folder first, so that a reservation holds for the very first file too.
    CreateFolderChain(folder);
    // Example: source "/in/TREE/a/x.jpg", root "/in/TREE", dir "/out", no sub-folder, format JPG
    // gives "/out/TREE/a/x.jpg".
    return folder + (title.isEmpty() ? TitleOf(source) : title) + u'.' + OutputExtension(param.format);
}

QString IntendedOutputPath(const QString& source, const CImgParam& param, const QString& root)
{
    QString folder = OutputFolder(source, param);
    if (param.keepTree && param.outType == OutputMode::Folder && !root.isEmpty()) {
        for (const QString& name : MirroredFolders(source, root))
            folder += FolderNameIn(folder, name) + u'/';
    }
    // The same path PlannedOutputPath gives without topName or title, but no folder is created.
    return folder + TitleOf(source) + u'.' + OutputExtension(param.format);
}

QString ComputeOutputPath(const QString& source, const CImgParam& param, const QString& root)
{
    // PlannedOutputPath runs first so the folder exists when UniqueOutputPath creates the file.
    return UniqueOutputPath(PlannedOutputPath(source, param, root));
}

}  // namespace engine
