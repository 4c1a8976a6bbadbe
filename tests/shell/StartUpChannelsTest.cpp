// The start-up progress FIFO and the single-instance lock.
#include "CSingleExe.h"
#include "CStartAnimationPipe.h"

#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace shell;

namespace {

// Reads until read returns 0 at end of input or -1 on error. On a descriptor still in non-blocking
// mode, an empty FIFO would give -1 at once, which is why the caller clears O_NONBLOCK first.
QByteArray ReadAll(int fd)
{
    QByteArray bytes;
    char buffer[256];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, n);
    return bytes;
}

}  // namespace

TEST(StartAnimationPipe, AReaderThatOpenedTheFifoFirstGetsTheLinesInOrder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("NorvaleConv"));
    ASSERT_EQ(::mkfifo(path.toLocal8Bit().constData(), 0600), 0);
    // The read end is opened non-blocking so the open returns even though no writer exists yet;
    // the pipe's constructor then finds a reader already waiting.
    const int reader = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    {
        CStartAnimationPipe pipe(path);
        pipe.SendState(QStringLiteral("加载中..."));
        pipe.SendProgress(30);
        pipe.SendProgress(-5);
        pipe.SendProgress(100);
        pipe.SendExit();
    }  // closing the writer ends the reader's input
    ::fcntl(reader, F_SETFL, 0);
    // Each call becomes one "key:value" line, in call order. The -5 arrives as 0, and exit carries
    // an empty value.
    EXPECT_EQ(ReadAll(reader), QByteArray("state:加载中...\nprogress:30\nprogress:0\nprogress:100\nexit:\n"));
    ::close(reader);
    EXPECT_TRUE(QFile::exists(path)) << "a reader's FIFO is left for the reader";
}

TEST(StartAnimationPipe, WithoutAReaderNothingBlocksAndTheFifoItMadeIsRemoved)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("NorvaleConv"));
    {
        // Constructed with no reader, the pipe still creates the FIFO at the path.
        CStartAnimationPipe pipe(path);
        struct stat info { };
        ASSERT_EQ(::lstat(path.toLocal8Bit().constData(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
        for (int i = 0; i < 10000; ++i)  // far more than a pipe holds: dropped, never waited for
            pipe.SendProgress(i);
        pipe.SendExit();
    }
    // The pipe removes, on destruction, a FIFO that it created itself.
    EXPECT_FALSE(QFile::exists(path));
}

// A regular file already at the path is neither replaced by a FIFO nor written to.
TEST(StartAnimationPipe, AnotherFileOfThatNameIsLeftAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("NorvaleConv"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep");
    file.close();
    {
        CStartAnimationPipe pipe(path);
        pipe.SendState(QStringLiteral("x"));
        pipe.SendExit();
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("keep"));
}

TEST(SingleExe, OnlyOneHolderOfTheLockAtATime)
{
    QTemporaryDir runtime;
    // The runtime directory variable points at a fresh temporary directory for this test, and it
    // is unset at the end rather than restored.
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    const auto guard = [] {
        auto made = std::make_unique<CSingleExe>();
        made->SetMutexName(QStringLiteral("MUTEX_NorvaleTest"));
        made->SetWindowClass(QStringLiteral("NoSuchClass"));
        made->SetWindowTitle(QStringLiteral("No such window"));
        made->SetActivateFlag(0);  // nothing to look for
        return made;
    };
    auto first = guard();
    auto second = guard();
    EXPECT_EQ(first->Acquire(), CSingleExe::Outcome::First);
    // While the first guard is alive it holds the lock, so the second learns it is not first.
    EXPECT_EQ(second->Acquire(), CSingleExe::Outcome::Second);
    EXPECT_LT(second->Handle(), 0) << "the second keeps nothing open";
    first.reset();  // the first instance ends
    // Destroying the first guard releases the lock, and the same second guard can then take it on
    // a new Acquire.
    EXPECT_EQ(second->Acquire(), CSingleExe::Outcome::First);
    qunsetenv("XDG_RUNTIME_DIR");
}
