/*
 * Tests the output-path helpers: splitting a path into folder, title and extension, and
 * ComputeOutputPath with its collision handling. Each computed output is reserved as an empty
 * file, so a name taken by an earlier call, a folder, a link or a companion file leads to a "(n)"
 * name. The tests share state through the disk: cases in one temporary folder run in order, and
 * each case sees the files the earlier ones reserved. MirroredFolders and keepTree decide which
 * imported folders are rebuilt below the chosen folder.
 */
#include "OutputPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace engine;

TEST(OutputPaths, PathPieces)
{
    struct Case {
        const char* path;
        const char* folder;
        const char* title;
        const char* extension;
    };
    const Case cases[] = {
        {"/pics/a.heic", "/pics/", "a", "heic"},
        {"/pics/a.b.png", "/pics/", "a.b", "png"},
        {"/my.folder/file", "/my.folder/", "file", "folder/file"},
        {"/pics/.hidden", "/pics/", "", "hidden"},
        {"name.jpg", "name.jpg", "", "jpg"},
        {"/pics/back\\slash.tif", "/pics/", "back\\slash", "tif"},
    };
    for (const Case& c : cases) {
        const QString path = QString::fromUtf8(c.path);
        // The folder keeps its trailing slash, and a backslash is not treated as a separator.
        EXPECT_EQ(FolderOf(path), QString::fromUtf8(c.folder)) << c.path;
        EXPECT_EQ(TitleOf(path), QString::fromUtf8(c.title)) << c.path;
        EXPECT_EQ(ExtensionOf(path), QString::fromUtf8(c.extension)) << c.path;
    }
}

TEST(OutputPaths, ComputeOutputPathFollowsTheSettings)
{
    QTemporaryDir dir;
    const QString pics = dir.filePath(QStringLiteral("pics"));
    QDir().mkpath(pics);
    struct Case {
        const char* format;
        int outType;  // as config_img.ini stores it
        bool subFolder;
        const char* expected;  // relative to the temporary folder
    };
    // outType 1 puts outputs beside the source and 2 in the chosen folder. PNG24 and PNG64 both
    // give ".png", while JPEG keeps ".jpeg".
    const Case cases[] = {
        {"PNG24", 1, true, "pics/Norvale/a.png"},   {"JPEG", 1, false, "pics/a.jpeg"},
        {"JPEG", 1, false, "pics/a(1).jpeg"},  // the previous one is taken now
        {"PNG64", 2, true, "out 图/Norvale/a.png"}, {"TIF", 2, false, "out 图/a.tif"},
    };
    for (const Case& c : cases) {
        CImgParam param;
        param.format = QString::fromLatin1(c.format);
        param.outType = engine::OutputMode(c.outType);
        param.createSubFolder = c.subFolder;
        param.dir = dir.filePath(QStringLiteral("out 图"));
        // All cases share one source, so the third case finds a.jpeg already reserved by the
        // second.
        const QString out = ComputeOutputPath(pics + QStringLiteral("/a.heic"), param);
        EXPECT_EQ(out, dir.filePath(QString::fromUtf8(c.expected)));
        EXPECT_TRUE(QFileInfo(out).isFile()) << "reserved as an empty file";
        EXPECT_EQ(QFileInfo(out).size(), 0);
    }
}

TEST(OutputPaths, UniqueNamesSkipFilesAndFolders)
{
    QTemporaryDir dir;
    // The temporary QFile creates the empty file and closes it when the statement ends.
    QFile(dir.filePath(QStringLiteral("x.jpg"))).open(QIODevice::WriteOnly);
    QDir(dir.path()).mkdir(QStringLiteral("x(1).jpg"));
    const QString unique = UniqueOutputPath(dir.filePath(QStringLiteral("x.jpg")));
    // Numbering starts at 1 and skips a folder with that name too, so x(1).jpg is passed over and
    // x(2).jpg is used.
    EXPECT_EQ(unique, dir.filePath(QStringLiteral("x(2).jpg")));
    // A folder that cannot hold files gives the name back unreserved instead of looping.
    EXPECT_EQ(UniqueOutputPath(dir.filePath(QStringLiteral("missing/y.jpg"))),
              dir.filePath(QStringLiteral("missing/y.jpg")));
}

TEST(OutputPaths, ParallelSameTitledSourcesGetDistinctNames)
{
    QTemporaryDir dir;
    CImgParam param;
    param.outType = engine::OutputMode::Folder;
    param.createSubFolder = false;
    param.dir = dir.filePath(QStringLiteral("out"));
    // 50 threads compute outputs for sources that share the title x in one output folder. The
    // default format JPG gives ".jpg".
    constexpr int kSources = 50;
    std::mutex mutex;
    QSet<QString> names;
    std::vector<std::thread> workers;
    for (int i = 0; i < kSources; ++i) {
        workers.emplace_back([&, i] {
            const QString out = ComputeOutputPath(QStringLiteral("/src/%1/x.heic").arg(i), param);
            // The mutex guards only the shared set. ComputeOutputPath itself runs in parallel.
            std::lock_guard<std::mutex> lock(mutex);
            names.insert(out);
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    // 50 distinct names and 50 reserved files show that no two threads got the same name.
    EXPECT_EQ(names.size(), kSources);
    EXPECT_TRUE(names.contains(dir.filePath(QStringLiteral("out/x.jpg"))));
    EXPECT_TRUE(names.contains(dir.filePath(QStringLiteral("out/x(1).jpg"))));
    EXPECT_EQ(QDir(param.dir).entryList(QDir::Files).size(), kSources);
}

// Outputs never land where a link points, and never replace a file an output would create.
TEST(OutputPaths, SubFolderLinksAndCompanionFilesAreNotFollowedOrReplaced)
{
    QTemporaryDir dir;
    const QString pics = dir.filePath(QStringLiteral("pics"));
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(pics);
    QDir().mkpath(elsewhere);
    // The sub-folder name is taken by a link to another folder.
    ASSERT_TRUE(QFile::link(elsewhere, pics + QStringLiteral("/Norvale")));

    CImgParam param;
    param.format = QStringLiteral("MPC");
    param.outType = engine::OutputMode::BesideSource;
    param.createSubFolder = true;
    const QString source = pics + QStringLiteral("/photo.jpg");
    const QString first = ComputeOutputPath(source, param);
    // The link is skipped, and a real folder Norvale(1) is made in its place.
    EXPECT_EQ(first, pics + QStringLiteral("/Norvale(1)/photo.mpc"));
    EXPECT_TRUE(QDir(elsewhere).isEmpty()) << "nothing may be written through the link";
    EXPECT_FALSE(QFileInfo(pics + QStringLiteral("/Norvale(1)")).isSymLink());

    // A file holding the place of the MPC's pixel cache makes the name taken.
    QFile cache(pics + QStringLiteral("/Norvale(1)/shot.cache"));
    ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
    cache.write("user data");
    cache.close();
    // shot.cache already exists, so shot.mpc counts as taken and shot(1).mpc is used. The cache
    // keeps its content.
    EXPECT_EQ(ComputeOutputPath(pics + QStringLiteral("/shot.png"), param),
              pics + QStringLiteral("/Norvale(1)/shot(1).mpc"));
    ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
    EXPECT_EQ(cache.readAll(), QByteArray("user data"));

    // A chosen output folder gets the same treatment.
    param.outType = engine::OutputMode::Folder;
    param.dir = pics;
    // The link is skipped again and Norvale(1) is reused. photo.mpc is now taken, so photo(1).mpc
    // follows.
    EXPECT_EQ(ComputeOutputPath(source, param), pics + QStringLiteral("/Norvale(1)/photo(1).mpc"));
}

TEST(OutputPaths, MirroredFoldersLeadFromTheRootsName)
{
    struct Case {
        const char* source;
        const char* root;
        QStringList folders;
    };
    // The root's own name leads, and a trailing slash on the root does not matter. A source not
    // strictly inside the root on a folder boundary, or one climbing out with "..", gives no
    // folders, and so does an empty root.
    const Case cases[] = {
        {"/in/TREE/x.jpg", "/in/TREE", {QStringLiteral("TREE")}},
        {"/in/TREE/a/b/x.jpg", "/in/TREE/", {QStringLiteral("TREE"), QStringLiteral("a"), QStringLiteral("b")}},
        {"/x.jpg", "/", {}},  // the root folder has no name of its own
        {"/a/x.jpg", "/", {QStringLiteral("a")}},
        {"/in/TREEx/x.jpg", "/in/TREE", {}},    // not below the root: flattened
        {"/in/TREE/../x.jpg", "/in/TREE", {}},  // never climbs out
        {"/in/x.jpg", "", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MirroredFolders(QString::fromUtf8(c.source), QString::fromUtf8(c.root)), c.folders) << c.source;
}

// Same-named files three levels deep keep their places; loose files, beside-the-source outputs
// and the setting turned off stay as before; a link or file in the way is never followed.
TEST(OutputPaths, KeepTreeRecreatesTheImportedFolders)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in")), out = dir.filePath(QStringLiteral("out"));
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    const QString root = in + QStringLiteral("/TREE");
    QDir().mkpath(out);
    QDir().mkpath(elsewhere);
    CImgParam param;
    param.format = QStringLiteral("PNG");
    param.outType = OutputMode::Folder;
    param.dir = out;
    param.createSubFolder = false;
    param.keepTree = true;

    struct Case {
        const char* source;  // below `in`
        bool inTree;
        const char* expected;  // below `out`
    };
    const Case cases[] = {
        {"/TREE/x.jpg", true, "/TREE/x.png"},
        {"/TREE/a/x.jpg", true, "/TREE/a/x.png"},
        {"/TREE/a/b/x.jpg", true, "/TREE/a/b/x.png"},
        {"/TREE/c/x.jpg", true, "/TREE/c/x.png"},
        {"/TREE/a/b/x.heic", true, "/TREE/a/b/x(1).png"},  // a collision inside one folder: renamed
        {"/x.jpg", false, "/x.png"},                       // added by itself: flattened
    };
    for (const Case& c : cases) {
        const QString source = in + QString::fromUtf8(c.source);
        EXPECT_EQ(ComputeOutputPath(source, param, c.inTree ? root : QString()), out + QString::fromUtf8(c.expected));
    }

    CImgParam flat = param;
    flat.keepTree = false;
    // With keepTree off, the file goes straight into out, where x.png is already taken by the
    // loose source.
    EXPECT_EQ(ComputeOutputPath(in + QStringLiteral("/TREE/a/x.jpg"), flat, root), out + QStringLiteral("/x(1).png"));
    CImgParam beside = param;
    beside.outType = OutputMode::BesideSource;
    // The folder is created so that the output beside the source has a real folder to be reserved
    // in. keepTree has no effect in this mode.
    QDir().mkpath(root + QStringLiteral("/a"));
    EXPECT_EQ(ComputeOutputPath(root + QStringLiteral("/a/x.jpg"), beside, root), root + QStringLiteral("/a/x.png"));
    CImgParam sub = param;
    sub.createSubFolder = true;
    // The sub-folder comes first, and the mirrored folders go inside it.
    EXPECT_EQ(ComputeOutputPath(root + QStringLiteral("/a/x.jpg"), sub, root),
              out + QStringLiteral("/Norvale/TREE/a/x.png"));

    // A link where a mirrored folder goes (to a folder outside), and a file where another goes.
    const QString out2 = dir.filePath(QStringLiteral("out2"));
    QDir().mkpath(out2 + QStringLiteral("/TREE"));
    ASSERT_TRUE(QFile::link(elsewhere, out2 + QStringLiteral("/TREE/a")));
    QFile blocker(out2 + QStringLiteral("/TREE/c"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    param.dir = out2;
    // TREE/a is a link and TREE/c is a file, so each is replaced by its "(1)" name. The rest of
    // the mirrored path continues below that name.
    EXPECT_EQ(ComputeOutputPath(root + QStringLiteral("/a/b/x.jpg"), param, root),
              out2 + QStringLiteral("/TREE/a(1)/b/x.png"));
    EXPECT_EQ(ComputeOutputPath(root + QStringLiteral("/c/x.jpg"), param, root),
              out2 + QStringLiteral("/TREE/c(1)/x.png"));
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
}
