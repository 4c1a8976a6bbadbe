/*
 * Runs single-file downloads and the download manager against a LocalServer on 127.0.0.1. The
 * fixture's routes serve a generated body in 16 KiB slices. A Gate can hold a route from a chosen
 * offset, so a test can stop, cancel or pause a transfer at a known point and later release the
 * server thread. Tests compare saved files by SHA-256 and read the recorded Range headers to see
 * which bytes were requested. Manager tests wait on an observer promise that is set when the
 * expected number of finish reports arrive, and only then stop the manager.
 */
#include "CCurlHttpFile.h"
#include "CCurlHttpFileMgr.h"
#include "LocalServer.h"
#include "QtPrint.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <future>

using namespace online;

namespace {

// Builds a fixed byte pattern where byte i is (i*7 + i/251) & 0xFF, so byte 1 is 7 and byte 251 is
// (1757 + 1) & 0xFF = 222. The i/251 term shifts the pattern every 251 bytes, so it is not a plain
// 256-byte cycle.
std::string Content(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xFF);
    return bytes;
}

QByteArray Sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// Returns an empty array when the file cannot be opened, so a missing file shows up as a content
// or hash mismatch.
QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Largest slice a chunked provider writes per call, and also the default offset where a gated
// route starts to hold.
constexpr size_t kChunk = 16 * 1024;

// Serves `body` in chunks; with a gate, the bytes from `holdFrom` on wait until it opens.
void ServeChunked(httplib::Response& res, const std::string& body, Gate* gate = nullptr,
                  std::promise<void>* allSent = nullptr, size_t holdFrom = kChunk)
{
    // The lambda copies body. httplib calls it with the offset moved on by what was already
    // written, and each call writes at most kChunk bytes.
    res.set_content_provider(body.size(), "application/octet-stream",
                             [body, gate, allSent, holdFrom](size_t offset, size_t length, httplib::DataSink& sink) {
                                 // Calls that start at or past holdFrom block. With the default of
                                 // kChunk, only the first 16384 bytes leave before the gate opens.
                                 if (gate && offset >= holdFrom)
                                     gate->wait();
                                 const size_t n = std::min(length, kChunk);
                                 sink.write(body.data() + offset, n);
                                 // Fires in the call that writes the final byte, so a test knows
                                 // the whole body has been handed to the sink.
                                 if (allSent && offset + n == body.size())
                                     allSent->set_value();
                                 return true;
                             });
}

// Records progress and can stop the transfer at a share of the total.
class ProgressProbe : public CCurlHttpFileInterface {
public:
    // Logs every report and signals firstData the first time any bytes have arrived; started keeps
    // set_value from running twice. A non-zero return asks the transfer to stop. With
    // stopAtPercent 40 and total 307217, it returns 1 once downloaded reaches 122887, since
    // 12288700 >= 12288680 while 122886 gives 12288600.
    int onFileProgress(CCurlHttpFile*, int64_t downloaded, int64_t total) override
    {
        values.push_back(downloaded);
        if (downloaded > 0 && !started) {
            started = true;
            firstData.set_value();
        }
        return stopAtPercent > 0 && downloaded * 100 >= total * stopAtPercent ? 1 : 0;
    }
    std::vector<int64_t> values;
    int stopAtPercent = 0;
    bool started = false;
    std::promise<void> firstData;
};

class Download : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Plain route with the whole body in slices and no gate.
        server.Get("/file.bin", [this](const httplib::Request&, httplib::Response& res) { ServeChunked(res, body); });
        server.Get("/gated.bin", [this](const httplib::Request& req, httplib::Response& res) {
            // A first full request is held from 40 % on; requests for the rest are served at once.
            const bool full = !req.has_header("Range");
            // body.size()*2/5 is 614434/5 = 122886. Calls at offsets up to 114688 are served and
            // the call at 131072 waits. At most 131072 bytes, about 42.7 % of 307217, arrive
            // before the hold, which is past the probe's 40 % stop.
            ServeChunked(res, body, full ? &gate : nullptr, nullptr, body.size() * 2 / 5);
        });
        server.Get("/stream", [this](const httplib::Request&, httplib::Response& res) {
            // Chunked encoding with no Content-Length: 1000 bytes and then done, so the size
            // cannot be known in advance.
            res.set_chunked_content_provider("application/octet-stream", [this](size_t, httplib::DataSink& sink) {
                sink.write(body.data(), 1000);
                sink.done();
                return true;
            });
        });
        server.Get("/huge", [](const httplib::Request&, httplib::Response& res) {
            // Announces 2^60 bytes, but the provider returns false, so no body is ever produced;
            // only the announced size matters.
            res.set_content_provider(size_t(1) << 60, "application/octet-stream",
                                     [](size_t, size_t, httplib::DataSink&) { return false; });
        });
        server.Get("/held", [this](const httplib::Request&, httplib::Response& res) {
            // Serves small with the default hold at kChunk and sets allSent once the last of its
            // four slices is written.
            ServeChunked(res, small, &gate, &allSent);
        });
        // start() returns 0 when binding fails, which fails the test before its body runs.
        ASSERT_GT(server.start(), 0);
    }
    // Releases any server thread still parked in gate.wait(), so the server can stop and join its
    // thread.
    void TearDown() override { gate.open(); }

    QString path(const QString& name) const { return dir.filePath(name); }
    // Range header of every recorded request in order, empty where none was sent; size probes
    // appear here too.
    std::vector<std::string> ranges() const
    {
        std::vector<std::string> out;
        for (const auto& r : server.seen())
            out.push_back(r.header("Range"));
        return out;
    }

    // 307217 bytes, which leaves a last slice of 12305 bytes after 18 full ones.
    const std::string body = Content(300 * 1024 + 17);
    // 65536 bytes, exactly four slices.
    const std::string small = Content(4 * kChunk);
    QTemporaryDir dir;
    Gate gate;
    std::promise<void> allSent;
    // Declared last so it is destroyed first, stopping the server while body, small and gate still
    // exist for the handlers that refer to them.
    LocalServer server;
};

}  // namespace

TEST_F(Download, InterruptedAt40PercentThenResumedFetchesOnlyTheRest)
{
    const QString target = path(QStringLiteral("file.bin"));
    {
        // The scope ends this object before the checks below, so they see only what it left on
        // disk.
        ProgressProbe probe;
        probe.stopAtPercent = 40;
        CCurlHttpFile file(server.base() + "/gated.bin", "", 0, 0, false, target);
        file.setObserver(&probe);
        // The probe's non-zero return ends the transfer as CURLE_ABORTED_BY_CALLBACK, and the
        // object still reports the full remote size.
        EXPECT_FALSE(file.perform());
        EXPECT_EQ(file.lastCode(), CURLE_ABORTED_BY_CALLBACK);
        EXPECT_EQ(file.remoteSize(), int64_t(body.size()));
    }
    EXPECT_FALSE(QFileInfo::exists(target)) << "an unfinished download must not look complete";
    // The received bytes sit in target plus .part until the download completes.
    const int64_t partial = QFileInfo(target + QStringLiteral(".part")).size();
    ASSERT_GE(partial * 100, int64_t(body.size()) * 40);
    ASSERT_LT(partial, int64_t(body.size()));

    ProgressProbe probe;
    CCurlHttpFile file(server.base() + "/gated.bin", "", 0, 0, false, target);
    // The first transfer's handler is still parked on the gate; this run sends a Range header and
    // is served without the gate.
    file.setResume(true);
    file.setObserver(&probe);
    ASSERT_TRUE(file.perform()) << file.getErr().toStdString();
    EXPECT_TRUE(file.succeeded());
    EXPECT_EQ(file.resumeOffset(), partial);
    EXPECT_EQ(file.downloaded(), int64_t(body.size()));
    ASSERT_FALSE(probe.values.empty());
    // The first report already counts the bytes that were on disk.
    EXPECT_GE(probe.values.front(), partial) << "progress counts from the resumed offset";
    EXPECT_EQ(probe.values.back(), int64_t(body.size()));

    EXPECT_EQ(Sha256(FileBytes(target)), Sha256(QByteArray::fromStdString(body)));
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".part")));
    EXPECT_EQ(file.responseBody(), "") << "a file download keeps no copy in memory";
    // probe, first transfer, probe, then the rest only
    const auto sent = ranges();
    // Index 1 has no Range. Index 3 asks from exactly the partial length to the end, so no byte is
    // fetched twice.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[1], "");
    EXPECT_EQ(sent[3], "bytes=" + std::to_string(partial) + "-");
}

TEST_F(Download, AFileThatIsAlreadyCompleteIsNotFetchedAgain)
{
    const QString target = path(QStringLiteral("done.bin"));
    QFile out(target);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(body.data(), qint64(body.size()));
    out.close();

    // The target already holds all 307217 bytes, so the run ends after the size probe, with no GET
    // and no .part.
    CCurlHttpFile file(server.base() + "/file.bin", "", 0, 0, false, target);
    file.setResume(true);
    EXPECT_TRUE(file.perform()) << file.getErr().toStdString();
    EXPECT_TRUE(file.isComplete());
    EXPECT_EQ(server.seen().size(), 1u) << "only the size probe";
    EXPECT_EQ(QFileInfo(target).size(), int64_t(body.size()));
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".part")));
}

TEST_F(Download, AShorterFileOfTheSameNameIsContinued)
{
    const QString target = path(QStringLiteral("half.bin"));
    QFile out(target);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(body.data(), 1000);
    out.close();

    // The 1000-byte prefix matches the body's first 1000 bytes, so continuing from offset 1000
    // rebuilds the exact body.
    CCurlHttpFile file(server.base() + "/file.bin", "", 0, 0, false, target);
    file.setResume(true);
    ASSERT_TRUE(file.perform()) << file.getErr().toStdString();
    EXPECT_EQ(file.resumeOffset(), 1000);
    EXPECT_EQ(Sha256(FileBytes(target)), Sha256(QByteArray::fromStdString(body)));
    EXPECT_EQ(ranges().back(), "bytes=1000-");
}

TEST_F(Download, RefusedBeforeAnyDataWhenTheSizeIsUnknownOrTooLarge)
{
    const struct {
        const char* path;
        const char* error;
    } cases[] = {
        {"/stream", "remote file size can't get,%1/stream,CCurlHttpFile::curSetOptPre"},
        {"/nowhere", "remote file size can't get,%1/nowhere,CCurlHttpFile::curSetOptPre"},
        {"/huge", "disk not enough space,%2,CCurlHttpFile::curSetOptPre"},
    };
    // The same target name is reused in every case; the folder check inside the loop shows that
    // each refusal leaves no file or .part.
    for (const auto& c : cases) {
        const QString target = path(QStringLiteral("x.bin"));
        CCurlHttpFile file(server.base() + c.path, "", 0, 0, false, target);
        EXPECT_FALSE(file.perform()) << c.path;
        const QString expected = QString::fromLatin1(c.error)
                                     .replace(QStringLiteral("%1"), QString::fromStdString(server.base()))
                                     .replace(QStringLiteral("%2"), target);
        EXPECT_EQ(file.getErr(), expected) << c.path;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList()) << c.path;
    }
    // /nowhere has no route, so its probe is answered without any handler and is not recorded;
    // /stream and /huge make up the two.
    EXPECT_EQ(server.seen().size(), 2u) << "only the size probes reached the handlers";
}

TEST_F(Download, InMemoryDownloadKeepsTheBody)
{
    // An empty local path keeps the body in memory instead of writing a file.
    CCurlHttpFile file(server.base() + "/file.bin", "", 0, 0, false, QString());
    ASSERT_TRUE(file.perform()) << file.getErr().toStdString();
    EXPECT_EQ(file.responseBody(), body);
    EXPECT_GT(file.speed(), 0.0);
}

TEST_F(Download, CancelStopsTheRunningTransferAndKeepsThePart)
{
    const QString target = path(QStringLiteral("held.bin"));
    ProgressProbe probe;
    CCurlHttpFile file(server.base() + "/held", "", 0, 0, false, target);
    file.setObserver(&probe);
    // perform blocks, so it runs on another thread. firstData means bytes have arrived and the
    // server is now held after the first slice.
    auto result = std::async(std::launch::async, [&] { return file.perform(); });
    probe.firstData.get_future().wait();

    file.cancel();
    EXPECT_FALSE(result.get());
    EXPECT_EQ(file.lastCode(), CURLE_ABORTED_BY_CALLBACK);
    EXPECT_FALSE(QFileInfo::exists(target));
    // Only kChunk bytes were sent before the gate, so the kept part is exactly 16384 bytes.
    EXPECT_EQ(QFileInfo(target + QStringLiteral(".part")).size(), int64_t(kChunk));
}

TEST_F(Download, PauseHoldsTheDataUntilResume)
{
    const QString target = path(QStringLiteral("paused.bin"));
    ProgressProbe probe;
    CCurlHttpFile file(server.base() + "/held", "", 0, 0, false, target);
    file.setObserver(&probe);
    // pause fails while no transfer is running.
    EXPECT_FALSE(file.pause()) << "nothing is running yet";
    auto result = std::async(std::launch::async, [&] { return file.perform(); });
    probe.firstData.get_future().wait();

    ASSERT_TRUE(file.pause());
    EXPECT_TRUE(file.isPaused());
    // Count taken while paused; it must not move even after the server has sent every byte.
    const int64_t atPause = file.downloaded();
    EXPECT_TRUE(file.perform()) << "a second perform while running does nothing";
    gate.open();
    allSent.get_future().wait();  // everything is on its way, but held back
    EXPECT_EQ(file.downloaded(), atPause);

    // After resume the held data flows, and perform on the other thread returns true.
    EXPECT_TRUE(file.resume());
    ASSERT_TRUE(result.get()) << file.getErr().toStdString();
    EXPECT_FALSE(file.isPaused());
    EXPECT_EQ(Sha256(FileBytes(target)), Sha256(QByteArray::fromStdString(small)));
}

TEST(DownloadName, UntrustedNamesAreReducedToOneSafeComponent)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"report.pdf", "report.pdf"},
        {"../../x", "x"},
        {"/etc/passwd", "passwd"},
        {"a%2F..%2Fb", "a%2F..%2Fb"},
        {"..\\..\\win.ini", "win.ini"},
        {"..", ""},
        {".", ""},
        {"", ""},
        {"dir/", ""},
        {"bad\nname", ""},
        {"tab\tname", ""},
        {"del\x7f", ""},
        {"中文.png", "中文.png"},
    };
    // Each input is read as UTF-8. Names that reduce to nothing, end in a separator or contain
    // control characters come back empty, and percent escapes stay as they are.
    for (const auto& c : cases)
        EXPECT_EQ(CCurlHttpFile::SafeFileName(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    // A 256-character name yields an empty string.
    EXPECT_EQ(CCurlHttpFile::SafeFileName(QString(256, u'a')), QString());
}

namespace {

// Records what the manager reports; can stop the manager from inside onFileFinished.
class MgrObserver : public CCurlHttpFileMgrInterface2 {
public:
    int onFileProgress(CCurlHttpFileMgr*, CCurlHttpFile*, int64_t, int64_t) override { return 0; }
    // Records each finish by local path and, with stopInside, calls stop() from inside the
    // manager's own callback. allDone is set only when the count equals expected, so it is set
    // once.
    void onFileFinished(CCurlHttpFileMgr* mgr, CCurlHttpFile* file, bool result) override
    {
        finished.push_back({file->localPath(), result});
        if (stopInside)
            mgr->stop();
        if (int(finished.size()) == expected)
            allDone.set_value();
    }
    // Logs the attempt number and returns false; the retry test still sees attempts 1 and 2 with
    // this return.
    bool onFileRetry(CCurlHttpFileMgr*, CCurlHttpFile*, int64_t attempt) override
    {
        retries.push_back(attempt);
        return false;
    }
    std::vector<std::pair<QString, bool>> finished;
    std::vector<int64_t> retries;
    int expected = 1;
    bool stopInside = false;
    std::promise<void> allDone;
};

}  // namespace

TEST(DownloadManager, HostileServerNamesStayInsideTheTargetFolder)
{
    // Content-Disposition file names as a hostile server sends them, and where each must land.
    const struct {
        const char* header;
        const char* saved;
    } cases[] = {
        {"../../x", "x"},         {"/etc/passwd", "passwd"}, {"a%2F..%2Fb", "a%2F..%2Fb"},
        {"\"..\"", "3"},           // refused: the URL's last component is used
        {"\"bad\x01name\"", "4"},  // control character: refused as well
    };
    const std::string body = Content(5000);
    LocalServer server;
    // The number in the path selects the case whose header this response carries, so each added
    // URL gets its own file name.
    server.Get(R"(/named/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
        res.set_header("Content-Disposition",
                       std::string("attachment; filename=") + cases[std::stoi(req.matches[1])].header);
        res.set_content(body, "application/octet-stream");
    });
    ASSERT_GT(server.start(), 0);

    QTemporaryDir root;
    // Nested folder that does not exist yet.
    const QString target = root.filePath(QStringLiteral("a/b/downloads"));  // created on demand
    MgrObserver observer;
    observer.expected = int(std::size(cases));
    CCurlHttpFileMgr mgr;
    mgr.setObserver(&observer);
    QStringList expected;
    for (size_t i = 0; i < std::size(cases); ++i) {
        // add takes a folder, and the third argument comes back as userData. The file name is
        // settled during add, since localPath is checked right after.
        auto file = mgr.add(server.base() + "/named/" + std::to_string(i), target, 7);
        ASSERT_TRUE(file) << cases[i].header << " " << mgr.lastError().toStdString();
        EXPECT_EQ(file->localPath(), QDir(target).filePath(QString::fromUtf8(cases[i].saved))) << cases[i].header;
        EXPECT_EQ(file->userData(), 7u);
        expected << QString::fromUtf8(cases[i].saved);
    }
    EXPECT_EQ(mgr.pendingCount(), std::size(cases));
    ASSERT_TRUE(mgr.start());
    observer.allDone.get_future().wait();
    mgr.stop();

    for (const auto& [localPath, ok] : observer.finished)
        EXPECT_TRUE(ok) << localPath.toStdString();
    QStringList saved = QDir(target).entryList(QDir::Files);
    saved.sort();
    expected.sort();
    EXPECT_EQ(saved, expected);
    QStringList everything;
    // Walks every file under the temporary root, hidden ones included, so a file written outside
    // target or a leftover .part would raise the count.
    QDirIterator it(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        everything << it.next();
    EXPECT_EQ(everything.size(), expected.size()) << everything.join(u' ').toStdString();
}

TEST(DownloadManager, RetriesAFailingDownloadUntilItSucceeds)
{
    const std::string body = Content(20000);
    std::atomic<int> calls{0};
    LocalServer server;
    // Runs on server threads, hence the atomic counter: calls 1 and 2 get 503 and call 3 gets the
    // body.
    server.Get("/flaky.bin", [&](const httplib::Request&, httplib::Response& res) {
        if (++calls <= 2) {
            res.status = 503;
            res.set_content("busy", "text/plain");
            return;
        }
        res.set_content(body, "application/octet-stream");
    });
    ASSERT_GT(server.start(), 0);

    QTemporaryDir dir;
    MgrObserver observer;
    CCurlHttpFileMgr mgr;
    mgr.setObserver(&observer);
    // Two retries are enough for the third attempt to succeed, reported as attempts 1 and 2.
    mgr.setRetryCount(2);
    mgr.setTimeouts(5000, 30000);
    // addTo takes the full file path rather than a folder.
    auto file = mgr.addTo(server.base() + "/flaky.bin", dir.filePath(QStringLiteral("f.bin")), 1);
    ASSERT_TRUE(file);
    ASSERT_TRUE(mgr.start());
    observer.allDone.get_future().wait();
    mgr.stop();

    EXPECT_EQ(observer.retries, (std::vector<int64_t>{1, 2}));
    ASSERT_EQ(observer.finished.size(), 1u);
    EXPECT_TRUE(observer.finished[0].second);
    // The second value given to setTimeouts is what the file reports as its total timeout.
    EXPECT_EQ(file->totalTimeout(), 30000);
    EXPECT_EQ(FileBytes(dir.filePath(QStringLiteral("f.bin"))), QByteArray::fromStdString(body));
}

TEST(DownloadManager, StopFromInsideFinishedIsAnsweredAndDoesNotHang)
{
    LocalServer server;
    Gate gate;
    server.Get("/quick.bin",
               [](const httplib::Request&, httplib::Response& res) { res.set_content("abc", "text/plain"); });
    server.Get("/slow.bin", [&](const httplib::Request& req, httplib::Response& res) {
        // Writes 1000 bytes per call, and every call after the first waits on the gate, so the
        // transfer stays open after 1000 bytes.
        res.set_content_provider(100000, "application/octet-stream",
                                 [&](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (offset > 0)
                                         gate.wait();
                                     static const std::string chunk(1000, 'z');
                                     sink.write(chunk.data(), chunk.size());
                                     return true;
                                 });
    });
    ASSERT_GT(server.start(), 0);

    QTemporaryDir dir;
    QStringList notices;
    MgrObserver observer;
    observer.stopInside = true;
    CCurlHttpFileMgr mgr;
    mgr.setNotice([&](const QString& title, const QString& text) { notices << title + QStringLiteral("|") + text; });
    mgr.setObserver(&observer);
    mgr.setRetryCount(3);
    ASSERT_TRUE(mgr.addTo(server.base() + "/slow.bin", dir.filePath(QStringLiteral("slow.bin")), 0));
    ASSERT_TRUE(mgr.start());
    // Once the slow handler waits, the slow download is busy, so quick.bin, added next, finishes
    // first and becomes finished[0].
    gate.awaitWaiters(1);  // the slow download is under way and held
    ASSERT_TRUE(mgr.addTo(server.base() + "/quick.bin", dir.filePath(QStringLiteral("quick.bin")), 0));
    observer.allDone.get_future().wait();  // set after stop() returned inside the callback

    ASSERT_GE(observer.finished.size(), 1u);
    EXPECT_TRUE(observer.finished[0].first.endsWith(QStringLiteral("quick.bin")));
    EXPECT_TRUE(observer.finished[0].second);
    // Calling stop() from within the finish callback yields exactly this one notice.
    EXPECT_EQ(notices, QStringList{QStringLiteral("err|thread id is same")});
    EXPECT_TRUE(observer.retries.empty()) << "a stopped manager does not retry";
    // The slow download was stopped before it completed, so no file exists under its final name.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("slow.bin"))));
    // Releases the handler still waiting, so the server can shut down.
    gate.open();
}

TEST(DownloadManager, AServerThatStallsTheNameQueryFallsBackToTheUrlsName)
{
    LocalServer server;
    Gate gate;
    server.Get("/files/stall.zip", [&](const httplib::Request&, httplib::Response& res) {
        gate.wait();
        res.set_content("late", "text/plain");
    });
    ASSERT_GT(server.start(), 0);

    QTemporaryDir dir;
    CCurlHttpFileMgr mgr;
    // 300 becomes the total timeout, shorter than the time the handler is held, so the name query
    // gives up.
    mgr.setTimeouts(2000, 300);
    // The fallback name is the URL's last path component without the query string.
    auto file = mgr.add(server.base() + "/files/stall.zip?x=1", dir.path(), 0);
    // Opened only after add returned, which shows add finished without the server's answer.
    gate.open();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->localPath(), QDir(dir.path()).filePath(QStringLiteral("stall.zip")));
    EXPECT_EQ(file->totalTimeout(), 300);
}
