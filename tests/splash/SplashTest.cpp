// The start animation: its line parser, and the program run for real on the offscreen platform
// with a stand-in for the window program that writes the FIFO.
#include "CStartupPipeReader.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using splash::ParseStartupLine;
using splash::StartupLine;

// A case with no kind is a line the parser must reject. Progress is clamped to 0..100 and its
// value must be a number, exit takes no value, and state may carry an empty text.
TEST(SplashLines, EachLineKindAndGarbage)
{
    using Kind = StartupLine::Kind;
    const struct {
        const char* line;
        std::optional<Kind> kind;
        int progress;
        const char* text;
    } cases[] = {
        {"state:加载中...", Kind::State, 0, "加载中..."},
        {"state:", Kind::State, 0, ""},
        {"progress:60", Kind::Progress, 60, ""},
        {"progress:-5", Kind::Progress, 0, ""},
        {"progress:250", Kind::Progress, 100, ""},
        {"progress:abc", std::nullopt, 0, ""},
        {"exit:", Kind::Exit, 0, ""},
        {"exit:now", std::nullopt, 0, ""},
        {"hello", std::nullopt, 0, ""},
    };
    for (const auto& c : cases) {
        const auto parsed = ParseStartupLine(QByteArray(c.line));
        // ASSERT stops at a line that was wrongly accepted or rejected, so c.kind below is only
        // dereferenced when it holds a value.
        ASSERT_EQ(parsed.has_value(), c.kind.has_value()) << c.line;
        if (!parsed)
            continue;
        EXPECT_EQ(parsed->kind, *c.kind) << c.line;
        EXPECT_EQ(parsed->progress, c.progress) << c.line;
        EXPECT_EQ(parsed->text, QString::fromUtf8(c.text)) << c.line;
    }
}

namespace {

// Each test gets a fresh temporary directory that the child sees as XDG_RUNTIME_DIR, so the
// splash's FIFO and the meeting points all live there.
class SplashProgram : public ::testing::Test {
protected:
    QTemporaryDir runtime;
    QProcess splash;

    QString Fifo() const { return runtime.filePath(QStringLiteral("NorvaleConv")); }
    // A FIFO of the test's own, through which the stand-in program and the test meet.
    QString MeetingPoint(const char* name)
    {
        const QString path = runtime.filePath(QLatin1String(name));
        EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        return path;
    }
    // What the program wrote to a meeting point (waits for it to write, with a guard).
    static QByteArray ReadMeetingPoint(const QString& path)
    {
        // cat performs the blocking open of the FIFO, which waits until the program opens it for
        // writing. The test only waits on the process, for up to 30 seconds.
        QProcess cat;
        cat.start(QStringLiteral("cat"), {path});
        EXPECT_TRUE(cat.waitForFinished(30000));
        return cat.readAllStandardOutput();
    }
    // A stand-in for the window program: a shell script running `body`.
    QString Script(const QByteArray& body)
    {
        const QString path = runtime.filePath(QStringLiteral("program.sh"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body + "\n");
        // The script must be executable to be launched directly.
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        return path;
    }
    int Run(const QStringList& args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        // The offscreen platform lets the splash run without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        splash.setProcessEnvironment(env);
        splash.start(QStringLiteral(NORVALE_SPLASH), args);
        EXPECT_TRUE(splash.waitForFinished(60000)) << "the splash must end by itself";
        return splash.exitCode();
    }
};

}  // namespace

TEST_F(SplashProgram, ShowsTheLinesUntilExitAndRemovesItsFifo)
{
    // The program goes on running after the splash has gone, until the test lets it go.
    const QString hold = MeetingPoint("hold");
    const QString program = Script(
        "printf 'state:加载中...\\nprogress:30\\nnoise\\nprogress:100\\nexit:\\n' > \"$XDG_RUNTIME_DIR/NorvaleConv\"\n"
        "read line < \"$XDG_RUNTIME_DIR/hold\"");
    // --trace makes the splash print each line it accepted to standard output, so the noise line
    // is missing from what it prints.
    EXPECT_EQ(Run({QStringLiteral("--trace"), QStringLiteral("--launch"), program}), 0);
    EXPECT_EQ(QString::fromUtf8(splash.readAllStandardOutput()),
              QStringLiteral("state:加载中...\nprogress:30\nprogress:100\nexit:\n"));
    // By the time it exits, the splash has removed the FIFO.
    EXPECT_FALSE(QFile::exists(Fifo()));
    // Opening a FIFO for writing without blocking fails when no process has it open for reading.
    // Success therefore shows the script is still waiting on hold, and the newline then lets it
    // end.
    const int release = ::open(QFile::encodeName(hold).constData(), O_WRONLY | O_NONBLOCK);
    EXPECT_GE(release, 0) << "the program still runs";
    if (release >= 0) {
        EXPECT_EQ(::write(release, "\n", 1), 1);
        ::close(release);
    }
}

TEST_F(SplashProgram, EndsWhenTheProgramEndsWithoutExit)
{
    // The script writes one line and exits without sending exit:, and the splash must still finish
    // with status 0.
    const QString program = Script("printf 'progress:30\\n' > \"$XDG_RUNTIME_DIR/NorvaleConv\"");
    EXPECT_EQ(Run({QStringLiteral("--trace"), QStringLiteral("--launch"), program}), 0);
    EXPECT_EQ(QString::fromUtf8(splash.readAllStandardOutput()), QStringLiteral("progress:30\n"));
}

// With a regular file where the FIFO belongs, the splash exits with 1 and reports the problem on
// standard error. It leaves the file's content as it was and still launches the program.
TEST_F(SplashProgram, LeavesAnotherFileOfThatNameAloneAndStillStartsTheProgram)
{
    QFile other(Fifo());
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("not ours");
    other.close();
    const QString started = MeetingPoint("started");
    const QString program = Script("echo started > \"$XDG_RUNTIME_DIR/started\"");
    EXPECT_EQ(Run({QStringLiteral("--launch"), program}), 1);
    EXPECT_TRUE(QString::fromUtf8(splash.readAllStandardError()).contains(QStringLiteral("not a FIFO")));
    QFile kept(Fifo());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("not ours"));
    // Blocks until the script has opened the meeting point, which shows the program was started.
    EXPECT_EQ(ReadMeetingPoint(started), QByteArray("started\n"));
}
