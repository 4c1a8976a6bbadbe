/*
 * Checks the request classes against a LocalServer. It covers how a GET URL is encoded and which
 * headers go out, that HTTP status codes are not treated as failures, and that POST bodies pass
 * through unchanged. It also covers libcurl codes and texts for refused connections, timeouts and
 * certificate checks, reuse of one object after a failure, and a second perform while one is
 * running. The last checks cover the verbose trace sent to the debug capture and global init. The
 * /hold route parks on a Gate to keep a transfer open, and TearDown opens it so the server can
 * stop.
 */
#include "CCurlHttpGlobal.h"
#include "CCurlHttpPost.h"
#include "CCurlHttpQuery.h"
#include "DebugOutput.h"
#include "LocalServer.h"
#include "QtPrint.h"

#include <QStringList>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <future>

using namespace online;

namespace {

// Shows the handle and header list that a request leaves behind.
class InspectQuery : public CCurlHttpQuery {
public:
    using CCurlHttpQuery::CCurlHttpQuery;
    // Exposes the protected handle and header list, so a test can see whether a later perform
    // reuses them.
    const void* handle() const { return handle_; }
    const void* headers() const { return headers_; }
};

class HttpRequest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("no such page", "text/plain");
        });
        server.Get("/empty",
                   [](const httplib::Request&, httplib::Response& res) { res.set_content("", "text/plain"); });
        server.Get("/hold", [this](const httplib::Request&, httplib::Response& res) {
            gate.wait();
            res.set_content("late", "text/plain");
        });
        server.Post("/form", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("posted " + std::to_string(req.body.size()), "text/plain");
        });
        // Catch-all registered after the specific routes; it answers with the decoded path so a
        // test sees where a request landed.
        server.Get("/.*", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("got " + req.path, "text/plain");
        });
        ASSERT_GT(server.start(), 0);
    }
    void TearDown() override { gate.open(); }

    Gate gate;
    LocalServer server;
};

}  // namespace

TEST_F(HttpRequest, GetSendsTheNormalisedUrlAndTheFixedHeaders)
{
    // The space in the path and the + in the query go out as %20, escapes already in the URL pass
    // through untouched, and the server decodes the path back to /a b.
    CCurlHttpQuery query(server.base() + "/a b?x=1+2&y=%41%23", 5000, 10000);
    ASSERT_TRUE(query.perform()) << query.getErr().toStdString();
    EXPECT_TRUE(query.succeeded());
    EXPECT_EQ(query.lastCode(), 0);
    EXPECT_EQ(query.responseBody(), "got /a b");
    EXPECT_FALSE(query.isBusy());

    const auto seen = server.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, "/a%20b?x=1%202&y=%41%23");
    EXPECT_EQ(seen[0].header("Connection"), "keep-alive");
    EXPECT_EQ(seen[0].header("Cache-Control"), "no-cache");
    // header() gives an empty string when the header is missing or empty.
    EXPECT_EQ(seen[0].header("User-Agent"), "");
}

TEST_F(HttpRequest, StatusCodesAreLeftToTheCallerAndAnEmptyBodyIsASuccess)
{
    CCurlHttpQuery missing(server.base() + "/missing", 0, 0);
    // A 404 still counts as a completed transfer; the caller reads the body.
    EXPECT_TRUE(missing.perform());
    EXPECT_EQ(missing.responseBody(), "no such page");

    CCurlHttpQuery empty(server.base() + "/empty", 0, 0);
    EXPECT_TRUE(empty.perform()) << empty.getErr().toStdString();
    EXPECT_TRUE(empty.succeeded());
    EXPECT_EQ(empty.responseBody(), "");
}

TEST_F(HttpRequest, PostSendsItsBodyUnchanged)
{
    // The body mixes spaces, +, escapes and non-ASCII bytes, and the server must receive it byte
    // for byte.
    const std::string body = "exception=a b&c=%41+\xE4\xB8\xAD&empty=";
    CCurlHttpPost post(server.base() + "/form", 0, 0);
    post.setBody(body);
    ASSERT_TRUE(post.perform()) << post.getErr().toStdString();
    EXPECT_EQ(post.responseBody(), "posted " + std::to_string(body.size()));

    CCurlHttpPost empty(server.base() + "/form", 0, 0);
    ASSERT_TRUE(empty.perform());

    const auto seen = server.seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].body, body);
    EXPECT_EQ(seen[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(seen[1].body, "");
    // A POST with no body set still sends Content-Length 0.
    EXPECT_EQ(seen[1].header("Content-Length"), "0");
}

TEST_F(HttpRequest, RefusedConnectionFailsWithLibcurlsWords)
{
    // ClosedPort gives a bound port with no listener, so the connection is refused.
    CCurlHttpQuery query("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x", 2000, 5000);
    EXPECT_FALSE(query.perform());
    EXPECT_FALSE(query.succeeded());
    EXPECT_EQ(query.lastCode(), CURLE_COULDNT_CONNECT);
    EXPECT_EQ(query.getErr(), QString::fromLatin1(curl_easy_strerror(CURLE_COULDNT_CONNECT)));
    // getMsg includes the address that was tried.
    EXPECT_TRUE(query.getMsg().contains(QStringLiteral("127.0.0.1"))) << query.getMsg().toStdString();
}

TEST_F(HttpRequest, TimeOutThenASecondRequestOnTheSameObjectStartsClean)
{
    // With 300 as the third argument, the held request times out.
    InspectQuery query(server.base() + "/hold", 0, 300);
    EXPECT_FALSE(query.perform());
    EXPECT_EQ(query.lastCode(), CURLE_OPERATION_TIMEDOUT);
    EXPECT_EQ(query.getErr(), QString::fromLatin1(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)));
    const void* handle = query.handle();
    const void* headers = query.headers();
    ASSERT_NE(handle, nullptr);
    ASSERT_NE(headers, nullptr);
    gate.open();

    query.setUrl(server.base() + "/next");
    ASSERT_TRUE(query.perform());
    EXPECT_EQ(query.getErr(), QString());
    EXPECT_EQ(query.lastCode(), 0);
    EXPECT_TRUE(query.succeeded());
    EXPECT_EQ(query.responseBody(), "got /next");
    // The same curl handle and header list are kept across performs, while the error, code and
    // body from the timeout are replaced.
    EXPECT_EQ(query.handle(), handle);
    EXPECT_EQ(query.headers(), headers);

    // setRequestUrl also changes where the next perform goes.
    query.setRequestUrl(server.base() + "/instead");
    ASSERT_TRUE(query.perform());
    EXPECT_EQ(query.responseBody(), "got /instead");
}

TEST_F(HttpRequest, PerformWhileRunningOnAnotherThreadDoesNothing)
{
    CCurlHttpQuery query(server.base() + "/hold", 0, 0);
    auto first = std::async(std::launch::async, [&] { return query.perform(); });
    // The server thread is inside the handler, so the first perform is mid-transfer.
    gate.awaitWaiters(1);  // the transfer is inside libcurl now

    EXPECT_TRUE(query.isBusy());
    EXPECT_TRUE(query.perform());  // returns at once
    // succeeded stays false while the first transfer is unfinished.
    EXPECT_FALSE(query.succeeded());
    gate.open();
    EXPECT_TRUE(first.get());
    EXPECT_EQ(query.responseBody(), "late");
    EXPECT_EQ(server.seen().size(), 1u);
}

TEST_F(HttpRequest, VerboseTraceGoesToTheDiagnosticOutput)
{
    QStringList lines;
    shell::SetDebugCapture([&](const QString& text) { lines.append(text); });
    // The fifth argument, true, turns on the verbose trace.
    CCurlHttpBase query(server.base() + "/traced", "", 0, 0, true);
    const bool ok = query.perform();
    // Capture is cleared before any assertion can return early, so later output no longer reaches
    // the local list.
    shell::SetDebugCapture({});
    ASSERT_TRUE(ok);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.filter(QStringLiteral("GET /traced HTTP/1.1")).size() == 1) << lines.join("").toStdString();
    // The blank line that ends the headers arrives as its own entry.
    EXPECT_TRUE(lines.contains(QStringLiteral("\r\n")));
}

TEST(HttpsRequest, UntrustedCertificateIsRefusedUnlessItsCaFileIsGiven)
{
    TestCertificate cert;
    ASSERT_TRUE(cert.ok);
    LocalServer server(&cert);
    server.Get("/secure",
               [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "text/plain"); });
    ASSERT_GT(server.start(), 0);

    // Without a CA file the self-signed certificate fails verification, and no body is kept.
    CCurlHttpQuery refused(server.base() + "/secure", 5000, 10000);
    EXPECT_FALSE(refused.perform());
    EXPECT_EQ(refused.lastCode(), CURLE_PEER_FAILED_VERIFICATION);
    EXPECT_EQ(refused.responseBody(), "");

    CCurlHttpQuery trusted(server.base() + "/secure", 5000, 10000);
    trusted.setCaBundlePath(cert.certPath);
    ASSERT_TRUE(trusted.perform()) << trusted.getErr().toStdString() << " " << trusted.getMsg().toStdString();
    EXPECT_EQ(trusted.responseBody(), "secret");

    // A name that does not match the certificate is refused even with the CA file.
    CCurlHttpQuery wrongName("https://localhost:" + std::to_string(server.port()) + "/secure", 5000, 10000);
    wrongName.setCaBundlePath(cert.certPath);
    EXPECT_FALSE(wrongName.perform());
}

TEST(HttpGlobal, StartsOnceAndCanStartAgain)
{
    // A second call after a successful first one also returns true.
    EXPECT_TRUE(CCurlHttpGlobal::globalInit());
    EXPECT_TRUE(CCurlHttpGlobal::globalInit());
}
