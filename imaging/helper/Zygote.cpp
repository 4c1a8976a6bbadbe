#include "Zygote.h"

#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace quill {
namespace {

// How long a spawn may take, the zygote's own start-up included (slow under a sanitizer).
constexpr std::chrono::seconds kSpawnTime{30};

}  // namespace

// The connection, shared by the handle and the reader thread, which outlives the handle until
// the zygote has ended.
struct Zygote::Link {
    Link(int fd, pid_t pid)
        : fd(fd)
        , pid(pid) { }

    const int fd;
    const pid_t pid;
    std::mutex mutex;
    std::condition_variable changed;
    bool gone = false;
    std::map<uint64_t, int> ended;  // serial -> wait status
    uint32_t calls = 0;
    bool waiting = false, replied = false;
    HelperMessage reply;
    int replyFd = -1;

    void Read() {
        const HelperChannel channel(fd);
        HelperMessage message;
        int passed = -1;
        while (channel.ReceiveWithFd(message, passed)) {
            std::lock_guard lock(mutex);
            if (message.op == HelperOp::Ended) ended[uint64_t(message.Int(0))] = int(message.Int(2));
            if (message.op == HelperOp::Spawned && waiting && !replied && message.call == calls) {
                reply = message;
                replyFd = std::exchange(passed, -1);
                replied = true;
            }
            if (passed >= 0) {  // a helper nobody waits for any more must not live on unseen
                if (message.op == HelperOp::Spawned) ::syscall(SYS_pidfd_send_signal, passed, SIGKILL, nullptr, 0);
                ::close(passed);
            }
            changed.notify_all();
        }
        ::kill(pid, SIGKILL);  // in case it only sent nonsense; not yet collected, so still ours
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
        std::lock_guard lock(mutex);
        ::close(fd);
        gone = true;
        changed.notify_all();
    }
};

Zygote::Zygote(std::shared_ptr<Link> link, const HelperConfig& config)
    : link_(std::move(link))
    , config_(config) { }

std::shared_ptr<Zygote> Zygote::Start(const HelperConfig& config, std::string& error) {
    pid_t pid = -1;
    int fd = -1;
    if (!HelperProcess::Launch(config, true, {}, pid, fd, error)) return nullptr;
    auto link = std::make_shared<Link>(fd, pid);
    std::thread([link] { link->Read(); }).detach();
    return std::shared_ptr<Zygote>(new Zygote(link, config));
}

// Only our end of the stream closes: its reports of the helpers still running keep coming.
Zygote::~Zygote() {
    std::lock_guard lock(link_->mutex);
    if (link_->gone) return;
    HelperChannel(link_->fd).Send({HelperOp::Leave, 0, {}, {}});
    ::shutdown(link_->fd, SHUT_WR);
}

bool Zygote::Serves(const HelperConfig& config) const {
    std::lock_guard lock(link_->mutex);
    return !link_->gone && config_.SameFolders(config);
}

bool Zygote::Spawn(uint64_t budget, bool chosen, const std::string& scratch, int socket, Child& child, std::string& error) {
    Link& link = *link_;
    std::unique_lock lock(link.mutex);
    if (link.gone) {
        error = "the zygote has ended";
        return false;
    }
    link.waiting = true;
    link.replied = false;
    const uint32_t call = ++link.calls;
    const bool sent = HelperChannel(link.fd).SendWithFd({HelperOp::Spawn, call, {int64_t(budget), chosen}, {scratch}}, socket);
    if (sent) link.changed.wait_for(lock, kSpawnTime, [&] { return link.replied || link.gone; });
    link.waiting = false;
    if (!link.replied) {
        error = !sent ? "the zygote takes no requests" : link.gone ? "the zygote ended" : "the zygote did not answer";
        // A stopped or frozen zygote is replaced; its end (and its helpers') comes through the reader.
        if (!link.gone) ::kill(link.pid, SIGKILL);
        return false;
    }
    const HelperMessage& reply = link.reply;
    if (!reply.Int(0) || link.replyFd < 0) {
        if (link.replyFd >= 0) ::close(link.replyFd);
        error = reply.Text(0).empty() ? "the zygote sent no helper" : reply.Text(0);
        return false;
    }
    child = {uint64_t(reply.Int(1)), pid_t(reply.Int(2)), link.replyFd};
    return true;
}

void Zygote::Guard(const std::string& path, ScratchKind kind) {
    std::lock_guard lock(link_->mutex);
    if (!link_->gone) HelperChannel(link_->fd).Send({HelperOp::Guard, 0, {int64_t(kind)}, {path}});
}

bool Zygote::WaitEnd(uint64_t serial, int& status, int timeoutMs) {
    Link& link = *link_;
    std::unique_lock lock(link.mutex);
    const auto known = [&] { return link.gone || link.ended.count(serial) != 0; };
    if (timeoutMs < 0)
        link.changed.wait(lock, known);
    else
        link.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), known);
    const auto found = link.ended.find(serial);
    if (found == link.ended.end()) return false;
    status = found->second;
    link.ended.erase(found);
    return true;
}

}  // namespace quill
