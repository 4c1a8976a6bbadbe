// The lock-down of the conversion helpers, seen from outside: what a helper may still reach
// while it converts, what it reports, and that no link beside an input changes what is read.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/landlock.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "QuillImageConvert.h"
#include "TestImages.h"

namespace fs = std::filesystem;
using namespace quill::test;

namespace {

struct Converter {
    IImgConvert* c = CrceateImgConvert();
    ~Converter() { ReleaseImgConvert(c); }
    IImgConvert* operator->() { return c; }
};

bool KernelHasLandlock() { return ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION) > 0; }

// A TCP server on the loopback that is never served: a connection would wait in its queue.
struct LocalServer {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    int port = 0;
    LocalServer() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 4) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            port = ntohs(address.sin_port);
    }
    ~LocalServer() { ::close(fd); }
    bool Connected() const {
        const int peer = ::accept(fd, nullptr, nullptr);
        if (peer >= 0) ::close(peer);
        return peer >= 0;
    }
};

// Calls `action` at the first progress report of its stage.
class FirstReport : public IMonitorProgress {
public:
    explicit FirstReport(std::function<void()> action)
        : action_(std::move(action)) { }
    bool OnProgress(const char*, int, int) override {
        if (!done_) action_();
        done_ = true;
        return true;
    }
    bool IsCancelled() override { return false; }

private:
    std::function<void()> action_;
    bool done_ = false;
};

// Descendants of `root`: zygotes (with forked helpers, whose command line is the zygote's) and
// the helpers' program runners.
std::set<pid_t> Descendants(pid_t root) {
    std::set<pid_t> pids;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(root) + "/task", ec)) {
        std::ifstream in(task.path() / "children");
        for (pid_t child; in >> child;) {
            pids.insert(child);
            for (pid_t grandchild : Descendants(child)) pids.insert(grandchild);
        }
    }
    return pids;
}

std::string StatusField(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field + ":", 0) == 0) return line.substr(line.find_first_not_of(" \t", field.size() + 1));
    return {};
}

bool IsZygote(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return line.find(std::string("--zygote", 9)) != std::string::npos;
}

class Sandbox : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = FreshDir("sandbox");
        fs::create_directories(dir_ / "images");
        // The probe (in test builds) reads its targets when a helper locks itself down.
        const char* home = std::getenv("HOME");
        server_ = new LocalServer;
        const std::string probe = "home=" + std::string(home ? home : "/root") + ";port=" + std::to_string(server_->port);
        ::setenv("NORVALE_SANDBOX_PROBE", probe.c_str(), 1);
        const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
        OnInitMagick(bin.c_str(), (dir_ / "module-image").c_str(), (dir_ / "Errorlog.txt").c_str());
        source_ = WritePam(dir_ / "images" / "photo.pam", 320, 240, false, false);
    }
    static void TearDownTestSuite() { delete server_; }

    static bool Convert(const std::string& in, const std::string& out, std::string& error) {
        Converter c;
        const bool ok = c->ReadImage(in.c_str()) && c->SetFormat("PNG") && c->WriteImage(out.c_str());
        error = c->GetLastErrorText();
        return ok;
    }

    static inline fs::path dir_;
    static inline std::string source_;
    static inline LocalServer* server_ = nullptr;
};

}  // namespace

// While it converts, a helper tries what a hostile file would: every attempt is refused and
// the conversion still succeeds. Reading and writing files is held by Landlock, the rest by the
// seccomp filter too.
TEST_F(Sandbox, ALockedDownHelperReachesNothingButItsFiles) {
#ifndef HAVE_SANDBOX_PROBE
    GTEST_SKIP() << "the helper was built without the probe (-DNORVALE_SANDBOX_PROBE=OFF)";
#endif
    ASSERT_GT(server_->port, 0);
    std::string error;
    ASSERT_TRUE(Convert(source_, (dir_ / "images" / "photo.png").string(), error)) << error;
    EXPECT_FALSE(fs::exists(dir_ / "images" / "probe-written"));
    EXPECT_FALSE(server_->Connected());
    const std::string log = ReadAll(dir_ / "Errorlog.txt");
    const bool landlock = KernelHasLandlock();
    const struct {
        const char* attempt;
        bool needsLandlock;
    } attempts[] = {
        {"read /etc/passwd", true},        {"read a file in the home folder", true},
        {"write beside the source", true}, {"connect to a local TCP server", false},
        {"start a process", false},        {"start /bin/sh", false},
    };
    for (const auto& a : attempts) {
        const std::string line = std::string("sandbox probe: ") + a.attempt + ": ";
        if (a.needsLandlock && !landlock) continue;  // this kernel has no Landlock: files are not confined
        EXPECT_NE(log.find(line + "refused"), std::string::npos) << a.attempt << "\n" << log;
        EXPECT_EQ(log.find(line + "ALLOWED"), std::string::npos) << a.attempt << "\n" << log;
    }
    if (!landlock) GTEST_SKIP() << "files are not confined on this kernel (no Landlock); the other walls held";
}

// Every helper, and the runner it keeps for the EMF converter, runs without new privileges and
// under a seccomp filter; the program reports the protections once and on request.
TEST_F(Sandbox, LiveHelpersRunLockedDownAndSaySo) {
    const std::string big = WritePam(dir_ / "images" / "big.pam", 1600, 1200, false, false);
    Converter c;
    std::vector<std::string> states;
    FirstReport look([&] {
        for (pid_t pid : Descendants(::getpid())) {
            if (IsZygote(pid) && StatusField(pid, "PPid") == std::to_string(::getpid())) continue;  // forks helpers only
            states.push_back(std::to_string(pid) + " NoNewPrivs " + StatusField(pid, "NoNewPrivs") + " Seccomp " +
                             StatusField(pid, "Seccomp"));
        }
    });
    c->RegisterMonitor(kStageResize, &look);
    ASSERT_TRUE(c->ReadImage(big.c_str())) << c->GetLastErrorText();
    ASSERT_TRUE(c->Resize(1200, 900)) << c->GetLastErrorText();
    ASSERT_FALSE(states.empty());
    for (const std::string& state : states) EXPECT_NE(state.find("NoNewPrivs 1 Seccomp 2"), std::string::npos) << state;

    const std::string status = QuillSandboxStatus();
    EXPECT_NE(status.find("no new privileges: on"), std::string::npos) << status;
    EXPECT_NE(status.find("seccomp: on"), std::string::npos) << status;
    EXPECT_NE(status.find(KernelHasLandlock() ? "Landlock (ABI " : "Landlock: off"), std::string::npos) << status;
    EXPECT_NE(ReadAll(dir_ / "Errorlog.txt").find("conversion helpers run locked down"), std::string::npos);
}

// The program opens what a helper reads: never through a link, and it names the reason.
TEST_F(Sandbox, NoLinkBesideAnInputChangesWhatIsRead) {
    const fs::path images = dir_ / "images";
    const fs::path secret = dir_ / "secret.txt";
    std::ofstream(secret) << "the user's private text";
    // An MPC image whose pixel cache beside it is a link to another file.
    Converter writer;
    ASSERT_TRUE(writer->ReadImage(source_.c_str()) && writer->SetFormat("MPC") &&
                writer->WriteImage((images / "real.mpc").c_str()))
        << writer->GetLastErrorText();
    fs::copy_file(images / "real.mpc", images / "linked.mpc");
    fs::create_symlink(secret, images / "linked.cache");
    fs::create_symlink(images / "real.mpc", images / "alias.mpc");
    // A folder tree deeper than a path may be long.
    fs::path deep = dir_ / "deep";
    std::string deepPath = deep.string();
    while (deepPath.size() <= PATH_MAX) deepPath += "/" + std::string(200, 'd');
    const struct {
        std::string source, reason;
    } cases[] = {
        {(images / "linked.mpc").string(), "'linked.cache' is a symbolic link, which is not followed"},
        {(images / "alias.mpc").string(), "'alias.mpc' is a symbolic link, which is not followed"},
        {deepPath + "/photo.png", "longer than the system allows"},
    };
    for (const auto& c : cases) {
        std::string error;
        const fs::path out = dir_ / "out.png";
        EXPECT_FALSE(Convert(c.source, out.string(), error)) << c.source;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_FALSE(fs::exists(out));
    }
    std::string error;
    EXPECT_TRUE(Convert((images / "real.mpc").string(), (dir_ / "real.png").string(), error)) << error;
}
