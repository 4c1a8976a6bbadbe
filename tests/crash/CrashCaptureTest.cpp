// Crash capture in real processes: the module's loader, and crashes of a victim program whose
// report must reach a local crash-log server exactly once while the victim still ends with its
// own signal.
#include "CCatchHelperDll.h"
#include "LocalServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>

using namespace online;

namespace {

QString ProgramFolder()
{
    return QCoreApplication::applicationDirPath();
}

struct Ended {
    bool finished = false;
    QProcess::ExitStatus status = QProcess::NormalExit;
    int code = -1;  // the signal number when crashed
    QString err;
};

// Runs a program with a private program-data folder whose config.ini names the crash-log
// endpoint, and no display (the reporter then writes its outcome to stderr).
Ended RunProgram(const QString& program, const QStringList& arguments, const QString& appData)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NORVALE_COMMON_APPDATA"), appData);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    Ended ended;
    ended.finished = process.waitForFinished(120000);
    ended.status = process.exitStatus();
    ended.code = process.exitCode();
    ended.err = QString::fromUtf8(process.readAllStandardError());
    return ended;
}

void WriteConfig(const QString& appData, const QString& crashLogLine)
{
    QDir().mkpath(appData + QStringLiteral("/NorvaleConv"));
    QFile config(appData + QStringLiteral("/NorvaleConv/config.ini"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const QString text = QStringLiteral("[Services]\r\n%1\r\n").arg(crashLogLine);
    config.write("\xFF\xFE");
    config.write(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// Reporters the victim left behind become our children (see SetUp): waits until all have ended,
// so that every post they would make has been made.
void WaitForOrphanedReporters()
{
    while (waitpid(-1, nullptr, 0) > 0 || errno == EINTR) { }
}

class CrashCapture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        server.Post("/DoLoadLog.php",
                    [](const httplib::Request&, httplib::Response& res) { res.set_content("saved", "text/plain"); });
        ASSERT_GT(server.start(), 0);
        ASSERT_TRUE(appData.isValid());
        WriteConfig(appData.path(),
                    QStringLiteral("CrashLogUrl=%1/DoLoadLog.php").arg(QString::fromStdString(server.base())));
    }

    Ended Crash(const char* mode)
    {
        const Ended ended = RunProgram(QStringLiteral(CRASH_VICTIM), {QString::fromLatin1(mode)}, appData.path());
        WaitForOrphanedReporters();
        return ended;
    }

    LocalServer server;
    QTemporaryDir appData;
};

}  // namespace

TEST_F(CrashCapture, EachCrashIsReportedOnceAndTheProcessEndsWithItsSignal)
{
    struct Case {
        const char* mode;
        int signal;
        const char* description;  // how the report begins
        const char* flags;        // si_code
    };
    const Case cases[] = {
        {"worker-null", SIGSEGV, "Norvale crashed: SIGSEGV in thread ", "ExceptionFlags:0x00000001,"},  // SEGV_MAPERR
        {"abort", SIGABRT, "Norvale crashed: SIGABRT in thread ", "ExceptionFlags:0xfffffffa,"},        // SI_TKILL
        {"terminate", SIGABRT, "Norvale crashed: SIGABRT (std::terminate) in thread ", "ExceptionFlags:0xfffffffa,"},
        {"two-threads", SIGSEGV, "Norvale crashed: SIGSEGV in thread ", "ExceptionFlags:0x00000001,"},
    };
    size_t posts = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const Ended ended = Crash(c.mode);
        ASSERT_TRUE(ended.finished);
        EXPECT_EQ(ended.status, QProcess::CrashExit);
        EXPECT_EQ(ended.code, c.signal) << ended.err.toStdString();

        const std::vector<SeenRequest> seen = server.seen();
        ASSERT_EQ(seen.size(), posts + 1) << ended.err.toStdString();
        const std::string& body = seen.back().body;
        ++posts;
        EXPECT_EQ(seen.back().method, "POST");
        EXPECT_EQ(body.rfind(std::string("exception=") + c.description, 0), 0u) << body;
        char code[32];
        std::snprintf(code, sizeof code, "ExceptionCode:0x%08x,", c.signal);
        EXPECT_NE(body.find(code), std::string::npos) << body;
        EXPECT_NE(body.find(c.flags), std::string::npos) << body;
        EXPECT_NE(body.find(",NumberParameters:0x00000000\n\n\n&mcode="), std::string::npos) << body;
        const size_t mcode = body.find("&mcode="), uid = body.find("&uid="), vform = body.find("&vform=");
        EXPECT_TRUE(mcode < uid && uid < vform && vform != std::string::npos) << body;
        EXPECT_EQ(body.substr(vform), "&vform=001");
        // The reporter told the outcome on stderr, there being no display.
        EXPECT_TRUE(ended.err.contains(QStringLiteral("norvale-crash-report: 提示: saved"))) << ended.err.toStdString();
    }
}

TEST_F(CrashCapture, NullWriteReportsTheFaultAddress)
{
    const Ended ended = Crash("worker-null");
    EXPECT_EQ(ended.code, SIGSEGV);
    ASSERT_EQ(server.seen().size(), 1u);
    EXPECT_NE(server.seen()[0].body.find(",ExceptionAddress:0x0000000000000000,"), std::string::npos);
}

// The handler runs on the alternate stack that registration gave the main thread.
TEST_F(CrashCapture, StackOverflowOnTheMainThreadIsReported)
{
    const Ended ended = Crash("overflow");
    EXPECT_EQ(ended.status, QProcess::CrashExit);
    EXPECT_EQ(ended.code, SIGSEGV);
    ASSERT_EQ(server.seen().size(), 1u) << ended.err.toStdString();
    EXPECT_EQ(server.seen()[0].body.rfind("exception=Norvale crashed: SIGSEGV in thread ", 0), 0u);
}

// A worker thread has no alternate stack: its overflow goes unreported, but the process still
// ends with the signal rather than hanging.
TEST_F(CrashCapture, StackOverflowOnAWorkerStillEndsWithTheSignal)
{
    const Ended ended = Crash("worker-overflow");
    ASSERT_TRUE(ended.finished);
    EXPECT_EQ(ended.status, QProcess::CrashExit);
    EXPECT_EQ(ended.code, SIGSEGV);
}

TEST_F(CrashCapture, EndpointDownStillEndsWithTheSignal)
{
    WriteConfig(appData.path(), QStringLiteral("CrashLogUrl=http://127.0.0.1:%1/DoLoadLog.php").arg(ClosedPort()));
    const Ended ended = Crash("worker-null");
    ASSERT_TRUE(ended.finished);
    EXPECT_EQ(ended.status, QProcess::CrashExit);
    EXPECT_EQ(ended.code, SIGSEGV);
    EXPECT_TRUE(ended.err.contains(QStringLiteral("norvale-crash-report: 错误: "))) << ended.err.toStdString();
}

TEST_F(CrashCapture, NoEndpointSendsNothingAndSaysSo)
{
    WriteConfig(appData.path(), QStringLiteral("CrashLogUrl=ftp://127.0.0.1:%1/").arg(server.port()));
    const Ended ended = Crash("abort");
    EXPECT_EQ(ended.code, SIGABRT);
    EXPECT_TRUE(server.seen().empty());
    EXPECT_TRUE(ended.err.contains(QStringLiteral("nothing sent"))) << ended.err.toStdString();
}

TEST_F(CrashCapture, WithoutCrashTheProcessEndsNormally)
{
    const Ended ended = Crash("none");
    EXPECT_EQ(ended.status, QProcess::NormalExit);
    EXPECT_EQ(ended.code, 0);
    EXPECT_TRUE(server.seen().empty());
}

// Without the module beside the program: one message, no crash capture, the program goes on.
TEST_F(CrashCapture, MissingModuleIsReportedOnce)
{
    QTemporaryDir folder;
    const QString victim = folder.filePath(QStringLiteral("crash_victim"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(CRASH_VICTIM), victim));
    const Ended ended = RunProgram(victim, {QStringLiteral("none")}, appData.path());
    EXPECT_EQ(ended.status, QProcess::NormalExit);
    EXPECT_EQ(ended.code, 3);
    EXPECT_EQ(ended.err, QStringLiteral("无法加载DLL,libcatchhelper.so\n"));
}

TEST(CatchHelperDll, LoadFailuresNameWhatIsMissing)
{
    CCatchHelperDll missing(QDir::tempPath() + QStringLiteral("/no-such-folder"));
    EXPECT_FALSE(missing.load());
    EXPECT_EQ(missing.failure(), QStringLiteral("无法加载DLL,libcatchhelper.so"));
    EXPECT_EQ(missing.root(), nullptr);

    // A library of that name without the export.
    QTemporaryDir folder;
    ASSERT_TRUE(QFile::copy(ProgramFolder() + QStringLiteral("/libNorvaleProductServices.so"),
                            folder.filePath(QStringLiteral("libcatchhelper.so"))));
    CCatchHelperDll noExport(folder.path());
    EXPECT_FALSE(noExport.load());
    EXPECT_EQ(noExport.failure(), QStringLiteral("无法获取导出函数,getBLLDumpCatchMgrExportInterface"));
    EXPECT_TRUE(noExport.unload());

    CCatchHelperDll real(ProgramFolder());
    EXPECT_TRUE(real.load());
    EXPECT_NE(real.root(), nullptr);
    EXPECT_TRUE(real.failure().isEmpty());
}
