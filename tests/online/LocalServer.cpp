/*
 * Provides the test helpers: a self-signed certificate made by running the openssl command, and an
 * httplib server wrapper that records each request before its handler answers. The wrapper runs
 * the accept loop on its own thread. A helper also finds a loopback port that refuses connections.
 * Routes must be registered before start, and the destructor stops the loop and joins the thread.
 */
#include "LocalServer.h"

#include <QProcess>
#include <chrono>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

TestCertificate::TestCertificate()
{
    certPath = (dir.path() + QStringLiteral("/cert.pem")).toStdString();
    keyPath = (dir.path() + QStringLiteral("/key.pem")).toStdString();
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"),
                   QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"),
                   QString::fromStdString(keyPath), QStringLiteral("-out"), QString::fromStdString(certPath)});
    ok = openssl.waitForFinished(60000) && openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0;
}

LocalServer::LocalServer(const TestCertificate* cert)
{
    if (cert) {
        server_ = std::make_unique<httplib::SSLServer>(cert->certPath.c_str(), cert->keyPath.c_str());
        tls_ = true;
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
}

void LocalServer::Get(const std::string& pattern, httplib::Server::Handler handler)
{
    // Recording happens before the handler runs, so a request appears in seen() even while its
    // handler blocks on a gate.
    server_->Get(pattern, [this, handler](const httplib::Request& req, httplib::Response& res) {
        record(req);
        handler(req, res);
    });
}

void LocalServer::Post(const std::string& pattern, httplib::Server::Handler handler)
{
    server_->Post(pattern, [this, handler](const httplib::Request& req, httplib::Response& res) {
        record(req);
        handler(req, res);
    });
}

LocalServer::~LocalServer()
{
    // stop makes listen_after_bind return on the thread, which can then be joined.
    server_->stop();
    if (thread_.joinable())
        thread_.join();
}

int LocalServer::start()
{
    // The socket listens once bound, so clients can connect before the accept loop runs.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        return 0;
    std::promise<void> ended;
    listenEnded_ = ended.get_future();
    // The thread owns the promise and sets it when the loop returns, so start can tell a loop that
    // already ended from one not yet running.
    thread_ = std::thread([this, ended = std::move(ended)]() mutable {
        server_->listen_after_bind();
        ended.set_value();
    });
    // stop() only takes effect on a running accept loop: wait until it runs (or has ended).
    while (!server_->is_running() && listenEnded_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        std::this_thread::yield();
    return port_;
}

std::string LocalServer::base() const
{
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::vector<SeenRequest> LocalServer::seen() const
{
    // Handlers run on server worker threads, so the list is copied under the lock.
    std::lock_guard lock(mutex_);
    return seen_;
}

void LocalServer::record(const httplib::Request& req)
{
    std::lock_guard lock(mutex_);
    seen_.push_back({req.method, req.target, req.headers, req.body});
}

int ClosedPort()
{
    // Binding to port 0 lets the system pick a free port, read back with getsockname; 0 is
    // returned when bind or getsockname fails.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);  // bound but never listening: connections are refused
    return port;
}
