// The crash report as the observer builds and sends it, and the exception line as the signal
// handler renders it.
#include "CBLLDumpCatchUpload.h"
#include "CNullProductServices.h"
#include "LocalServer.h"
#include "ProductServices.h"
#include "SignalSafeText.h"

#include <QStringList>
#include <cinttypes>
#include <cstdio>
#include <gtest/gtest.h>

using namespace online;

namespace {

// Identity values that would break an escaped form: they must go out as they are.
class IdentityServices : public CNullProductServices {
public:
    // Each identity value holds '=' or '&', which form escaping would change; the expected bodies
    // below carry them unchanged, and the empty user id leaves "uid=" with nothing after it.
    QString VersionForm() override { return QStringLiteral("001=v&2"); }
    QString MachineCode() override { return QStringLiteral("m&c=机器"); }
    QString UserId() override { return QString(); }
};

// Installs the identity doubles as the product services, starts a local server that answers the
// crash-log path with a fixed reply, and points the shared observer at it. Each notification is
// recorded as "sent" or "failed" plus its text.
class CrashReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This is a process-wide setting; TearDown clears it so that later tests never reach the
        // identity member of a destroyed fixture.
        SetProductServices(&identity);
        server.Post("/DoLoadLog.php", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("日志已保存", "text/plain");
        });
        ASSERT_GT(server.start(), 0);
        observer.setEndpoint(QString::fromStdString(server.base() + "/DoLoadLog.php"));
        observer.setNotify([this](bool sent, const QString& text) { told.append({sent ? "sent" : "failed", text}); });
    }
    void TearDown() override { SetProductServices(nullptr); }

    IdentityServices identity;
    LocalServer server;
    CBLLDumpCatchUpload observer;
    QList<QStringList> told;
};

}  // namespace

TEST_F(CrashReport, FormBodyIsTheFourFieldsInOrderWithRawValues)
{
    // The exception line follows the description directly, with no separator, as the first case's
    // expected text shows.
    const DumpExceptionInfo withLine{"ExceptionCode:0x0000000b,ExceptionFlags:0x00000001\n\n\n"};
    const DumpExceptionInfo noLine{};
    struct Case {
        const char* name;
        const DumpExceptionInfo* info;
        const char* description;
        std::string exception;
    };
    // The exception field is the description followed by the info's line. A null info or one with
    // an empty line gives the description alone. A byte that is not valid UTF-8 arrives replaced,
    // not dropped.
    const Case cases[] = {
        {"with exception line", &withLine, "Norvale crashed: SIGSEGV in thread 42",
         "Norvale crashed: SIGSEGV in thread 42ExceptionCode:0x0000000b,ExceptionFlags:0x00000001\n\n\n"},
        {"no exception info", nullptr, "a=b&c", "a=b&c"},
        {"info without a line", &noLine, "only text", "only text"},
        {"undecodable description", nullptr, "bad \xFF end", "bad \xEF\xBF\xBD end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server and observer for each case, because an observer reports only the first
        // crash it sees (next test).
        LocalServer one;
        one.Post("/log", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
        ASSERT_GT(one.start(), 0);
        CBLLDumpCatchUpload fresh;
        fresh.setEndpoint(QString::fromStdString(one.base() + "/log"));
        fresh.setNotify([](bool, const QString&) {});
        EXPECT_EQ(fresh.onDumpCatch(c.info, c.description), 1);
        ASSERT_EQ(one.seen().size(), 1u);
        // The order is fixed at exception, mcode, uid, vform. The machine code goes out as UTF-8
        // bytes, and no value is percent-escaped.
        EXPECT_EQ(one.seen()[0].body,
                  "exception=" + c.exception + "&mcode=m&c=\xE6\x9C\xBA\xE5\x99\xA8&uid=&vform=001=v&2");
        EXPECT_EQ(one.seen()[0].header("Content-Type"), "application/x-www-form-urlencoded");
        EXPECT_EQ(fresh.outcome(), CBLLDumpCatchUpload::Outcome::Sent);
    }
}

TEST_F(CrashReport, OnlyTheFirstCrashOfAProcessIsReported)
{
    // The second crash still returns 1, but nothing is posted and the counter stays at 1.
    EXPECT_EQ(observer.onDumpCatch(nullptr, "first"), 1);
    EXPECT_EQ(observer.onDumpCatch(nullptr, "second"), 1);
    EXPECT_EQ(observer.counter(), 1);
    ASSERT_EQ(server.seen().size(), 1u);
    EXPECT_EQ(server.seen()[0].body.rfind("exception=first&", 0), 0u);
    // The user is told once, with the server's reply.
    ASSERT_EQ(told.size(), 1);
    // The text the user sees is the server's reply body.
    EXPECT_EQ(told[0], QStringList({"sent", QStringLiteral("日志已保存")}));
    EXPECT_EQ(CBLLDumpCatchUpload::Title(true), QStringLiteral("提示"));
}

TEST_F(CrashReport, UnreachableEndpointTellsTheHttpError)
{
    // ClosedPort gives a port with no listener, so the post fails. The outcome is Failed and the
    // user still hears a non-empty reason.
    observer.setEndpoint(QStringLiteral("http://127.0.0.1:%1/DoLoadLog.php").arg(ClosedPort()));
    EXPECT_EQ(observer.onDumpCatch(nullptr, "down"), 1);
    EXPECT_EQ(observer.outcome(), CBLLDumpCatchUpload::Outcome::Failed);
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0][0], "failed");
    EXPECT_FALSE(told[0][1].isEmpty());
    EXPECT_EQ(CBLLDumpCatchUpload::Title(false), QStringLiteral("错误"));
}

TEST_F(CrashReport, NoUsableEndpointSendsNothing)
{
    // An empty string, a non-HTTP scheme and unparsable text all give NoEndpoint with a detail, no
    // notification and no request. The check on the fixture's server confirms nothing was posted
    // anywhere.
    for (const QString& endpoint :
         {QString(), QStringLiteral("file:///etc/passwd"), QStringLiteral("not an address")}) {
        SCOPED_TRACE(endpoint.toStdString());
        CBLLDumpCatchUpload fresh;
        fresh.setEndpoint(endpoint);
        bool told = false;
        fresh.setNotify([&told](bool, const QString&) { told = true; });
        EXPECT_EQ(fresh.onDumpCatch(nullptr, "crash"), 1);
        EXPECT_EQ(fresh.outcome(), CBLLDumpCatchUpload::Outcome::NoEndpoint);
        EXPECT_FALSE(fresh.detail().isEmpty());
        EXPECT_FALSE(told);
    }
    EXPECT_TRUE(server.seen().empty());
}

// The handler's own formatting gives what printf would, without allocating.
TEST(ExceptionLine, MatchesThePrintfForm)
{
    struct Case {
        uint32_t code, flags;
        const char* sysName;
        uint64_t address;
        uint32_t parameters;
    };
    // The flags -6 cast to unsigned prints as 0xfffffffa, the value the capture tests expect for
    // aborts. The all-ones case checks that full-width fields are not cut, and "a,b" shows that
    // the system name goes in unescaped even though it contains the field separator.
    const Case cases[] = {
        {11, 1, "Debian GNU/Linux 12 (bookworm)", 0, 0},
        {6, static_cast<uint32_t>(-6), "", 0x00007ffde0001234ull, 0},
        {0xFFFFFFFFu, 0x80000000u, "a,b", 0xFFFFFFFFFFFFFFFFull, 0xABCDEFu},
    };
    for (const Case& c : cases) {
        char expected[512];
        std::snprintf(expected, sizeof expected,
                      "ExceptionCode:0x%08x,ExceptionFlags:0x%08x,SysName:%s,ExceptionAddress:0x%016" PRIX64
                      ",NumberParameters:0x%08x\n\n\n",
                      c.code, c.flags, c.sysName, c.address, c.parameters);
        char buffer[512];
        catchhelper::FixedText line(buffer, sizeof buffer);
        catchhelper::FormatExceptionLine(line, c.code, c.flags, c.sysName, c.address, c.parameters);
        EXPECT_STREQ(line.text(), expected);
    }
}

TEST(ExceptionLine, TooSmallABufferCutsTheText)
{
    // Twelve bytes hold 11 characters plus the terminator: "thread " takes 7, then only "1234" of
    // the number fits, and " more" is dropped. The chained appends carry on without failing.
    char buffer[12];
    catchhelper::FixedText text(buffer, sizeof buffer);
    text.append("thread ").appendDecimal(1234567).append(" more");
    EXPECT_STREQ(text.text(), "thread 1234");
    EXPECT_EQ(text.length(), 11u);
}
