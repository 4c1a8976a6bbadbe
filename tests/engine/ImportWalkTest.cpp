// An import's walk: what it finds, in which order, with which root, and that it runs off the
// thread that started it.
#include "EventLoop.h"
#include "ImportWalk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace engine;

namespace {

// A failed ASSERT inside this void helper returns from the helper only, not from the calling test.
void Touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

// Renders each found file as "path [root] verdict" with the temporary base removed from both
// paths, so the expectations do not depend on where the temporary folder lies.
QStringList Describe(const ImportFound& found, const QString& base)
{
    // The verdict is used as an index, so 0, 1 and 2 are expected to mean ok, format and name.
    static const char* const kVerdicts[] = {"ok", "format", "name"};
    QStringList lines;
    for (const FoundFile& file : found.files)
        lines.append(QStringLiteral("%1 [%2] %3")
                         .arg(QString(file.path).remove(base), QString(file.root).remove(base),
                              QLatin1String(kVerdicts[file.verdict])));
    return lines;
}

}  // namespace

// The walk is expected to keep the order of the request's paths, and to list a folder's contents
// in natural order beneath it, including sub-folders. It skips what the filter rejects
// (img10.png), the output folder a/Norvale, the looping link, and b, which was not requested. A
// loose file has an empty root, a file under treeRoot gets that root, and a missing path is still
// listed as ok.
TEST(ImportWalk, FindsFilesInNaturalOrderWithTheirRoots)
{
    QTemporaryDir dir;
    const QString base = dir.path();
    for (const char* name : {"a/img10.png", "a/img2.PNG", "a/notes.txt", "a/sub/img1.jpg", "a/Norvale/old.png",
                             "b/x.png", "loose.gif", "tree/c.png"})
        Touch(base + u'/' + QLatin1String(name));
    QFile::link(base + QStringLiteral("/a"), base + QStringLiteral("/a/back"));  // a loop is not followed
    // The 0xff byte is not valid UTF-8, so this name can only be made from raw bytes. It comes
    // back with U+FFFD in place of the byte and the verdict name.
    const QByteArray bad = QFile::encodeName(base) + "/a/bad\xff.png";
    FILE* raw = std::fopen(bad.constData(), "w");
    ASSERT_TRUE(raw);
    std::fclose(raw);

    ImportRequest request;
    request.paths = {base + QStringLiteral("/a"), base + QStringLiteral("/loose.gif"),
                     base + QStringLiteral("/tree/c.png"), base + QStringLiteral("/missing.png")};
    request.treeRoot = base + QStringLiteral("/tree");
    request.param.outType = OutputMode::BesideSource;
    // With outputs beside the source and the sub-folder on, a/Norvale counts as this program's own
    // output folder and is left out of the walk.
    request.param.createSubFolder = true;  // a/Norvale holds outputs
    request.filter = [](const QString& path, const QString&) { return !path.endsWith(QStringLiteral("img10.png")); };
    const std::atomic<bool> stop{false};
    const QStringList found = Describe(WalkImport(request, stop), base);
    EXPECT_EQ(found,
              (QStringList{
                  QStringLiteral("/a/bad\uFFFD.png [/a] name"), QStringLiteral("/a/img2.PNG [/a] ok"),
                  QStringLiteral("/a/notes.txt [/a] format"), QStringLiteral("/a/sub/img1.jpg [/a] ok"),
                  QStringLiteral("/loose.gif [] ok"), QStringLiteral("/tree/c.png [/tree] ok"),
                  QStringLiteral("/missing.png [] ok"),  // the analysis says it cannot be read
              }))
        << found.join(u'\n').toStdString();
}

// Three walks are started at once. The callback runs once for each finished walk, the filter
// records whether it ever ran on the test's thread, and Take returns the finished results in the
// order the walks were started.
TEST(ImportWalk, WalksRunOffTheCallersThreadOneAfterAnother)
{
    QTemporaryDir dir;
    for (int i = 0; i < 3; ++i)
        Touch(dir.filePath(QStringLiteral("f%1/x.png").arg(i)));
    std::atomic<int> walked{0};
    std::atomic<bool> onCaller{false};
    QThread* const caller = QThread::currentThread();
    {
        CImportWalker walker([&] { ++walked; });
        for (int i = 0; i < 3; ++i) {
            ImportRequest request;
            request.paths = {dir.filePath(QStringLiteral("f%1").arg(i))};
            // Only the second request asks to be told when nothing is found, and the flag is
            // expected back unchanged on its result.
            request.tellIfEmpty = i == 1;
            request.filter = [&](const QString&, const QString&) {
                onCaller = onCaller || QThread::currentThread() == caller;
                return true;
            };
            walker.Start(request);
        }
        std::vector<ImportFound> found;
        // PumpUntil keeps the event loop running until all three results have been taken, or it
        // gives up and the ASSERT fails.
        ASSERT_TRUE(PumpUntil([&] {
            for (ImportFound& one : walker.Take())
                found.push_back(std::move(one));
            return found.size() == 3;
        }));
        EXPECT_EQ(walked, 3);
        EXPECT_FALSE(onCaller);
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(found[i].files.size(), 1u);
            // Each single file reports its requested folder as its root.
            EXPECT_EQ(found[i].files[0].root, dir.filePath(QStringLiteral("f%1").arg(i)));
            EXPECT_EQ(found[i].tellIfEmpty, i == 1);
        }
    }
}

// The filter raises stop while it handles the second file. The walk keeps that file and adds
// nothing after it, so stop is checked between files.
TEST(ImportWalk, AStoppedWalkEndsEarly)
{
    QTemporaryDir dir;
    for (int i = 0; i < 5; ++i)
        Touch(dir.filePath(QStringLiteral("f%1.png").arg(i)));
    std::atomic<bool> stop{false};
    ImportRequest request;
    request.paths = {dir.path()};
    int seen = 0;
    request.filter = [&](const QString&, const QString&) {
        stop = ++seen == 2;
        return true;
    };
    EXPECT_EQ(WalkImport(request, stop).files.size(), 2u);
}
