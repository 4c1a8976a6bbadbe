#pragma once
// Real HTTP and HTTPS servers on 127.0.0.1 for the tests, with what they received, a gate that
// holds handlers until the test opens it, and a self-signed certificate made at test time.
#include <httplib.h>

#include <QString>
#include <QTemporaryDir>
#include <condition_variable>
#include <memory>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One request as the server saw it.
struct SeenRequest {
    std::string method;
    std::string target;  // the request target exactly as sent
    httplib::Headers headers;
    std::string body;

    std::string header(const std::string& name) const
    {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

// Holds threads until opened; waiters can also be counted.
class Gate {
public:
    void open()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void wait()
    {
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    // Blocks until n threads have reached wait().
    void awaitWaiters(int n)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return waiting_ >= n; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    int waiting_ = 0;
};

// A certificate and key for 127.0.0.1, made with the openssl command in a temporary folder.
struct TestCertificate {
    QTemporaryDir dir;
    std::string certPath;
    std::string keyPath;
    bool ok = false;

    TestCertificate();
};

class LocalServer {
public:
    // An HTTPS server when a certificate is given.
    explicit LocalServer(const TestCertificate* cert = nullptr);
    ~LocalServer();

    httplib::Server& http() { return *server_; }
    // Handlers that record the request before answering.
    void Get(const std::string& pattern, httplib::Server::Handler handler);
    void Post(const std::string& pattern, httplib::Server::Handler handler);
    // Binds, starts the accept loop and returns the port (0 on failure). Handlers must be
    // registered before.
    int start();
    int port() const { return port_; }
    std::string base() const;  // "http://127.0.0.1:PORT" or https

    std::vector<SeenRequest> seen() const;
    void record(const httplib::Request& req);

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::future<void> listenEnded_;
    int port_ = 0;
    bool tls_ = false;
    mutable std::mutex mutex_;
    std::vector<SeenRequest> seen_;
};

// A port on 127.0.0.1 where nothing listens.
int ClosedPort();
