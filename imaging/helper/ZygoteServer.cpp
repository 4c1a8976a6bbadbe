#include "ZygoteServer.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "ScratchFiles.h"

namespace quill {
namespace {

// Threads of this process. A fork copies only the calling thread: any other one's locks (the
// allocator's, ImageMagick's) would stay locked forever in the child.
int ThreadCount() {
    DIR* dir = ::opendir("/proc/self/task");
    if (!dir) return -1;
    int count = 0;
    while (const dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.') ++count;
    ::closedir(dir);
    return count;
}

sigset_t ChildSignal() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGCHLD);
    return set;
}

}  // namespace

ZygoteServer::ZygoteServer(int fd)
    : channel_(fd) { }

bool ZygoteServer::Run(Child& child) {
    const sigset_t set = ChildSignal();
    ::sigprocmask(SIG_BLOCK, &set, nullptr);
    signals_ = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signals_ < 0) return false;
    // Once the program lets it go the zygote lives on until its children have ended: they would
    // take its end for the program's (their parent-death signal) and stop mid-file.
    bool open = true;
    while (open || !children_.empty()) {
        pollfd fds[2] = {{signals_, POLLIN, 0}, {open ? channel_.Fd() : -1, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (fds[0].revents) ReportEnds();
        if (!fds[1].revents) continue;
        HelperMessage request;
        int fd = -1;
        if (!channel_.ReceiveWithFd(request, fd)) {
            // Closed without a word: the program is gone, and our parent-death signal ends us.
            for (;;) ::pause();
        } else if (request.op == HelperOp::Leave) {
            open = false;
        } else if (request.op == HelperOp::Guard) {
            if (fd >= 0) ::close(fd);
            const std::string& path = request.Text(0);
            switch (ScratchKind(request.Int(0))) {
            case ScratchKind::Reservation:
                ScratchFiles::AddReservation(path);
                break;
            case ScratchKind::Temporary:
                ScratchFiles::AddTemporary(path);
                break;
            default:
                ScratchFiles::Forget(path);
                break;
            }
        } else if (request.op == HelperOp::Spawn && fd >= 0) {
            if (Spawn(request, fd, child)) return true;
        } else if (fd >= 0) {
            ::close(fd);
        }
    }
    return false;
}

bool ZygoteServer::Spawn(const HelperMessage& request, int fd, Child& child) {
    const uint64_t serial = ++serial_;
    auto refuse = [&](const std::string& why) {
        channel_.Send({HelperOp::Spawned, request.call, {0, int64_t(serial), 0}, {why}});
        return false;
    };
    if (const int threads = ThreadCount(); threads != 1) {
        ::close(fd);
        return refuse("the zygote runs " + std::to_string(threads) + " threads and cannot fork safely");
    }
    const pid_t zygote = ::getpid();
    const pid_t pid = ::fork();
    const int forkError = errno;
    if (pid != 0) ::close(fd);
    if (pid < 0) return refuse(std::string("cannot fork a helper: ") + std::strerror(forkError));
    if (pid == 0) {
        // Our parent-death signal, as for a helper the program starts itself.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != zygote) ::_exit(128 + SIGTERM);
        const sigset_t set = ChildSignal();
        ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
        ::close(signals_);
        // The zygote's socket (fd 3) is replaced by this helper's own.
        if (::dup2(fd, channel_.Fd()) < 0) ::_exit(127);
        ::close(fd);
        child = {channel_.Fd(), uint64_t(request.Int(0)), request.Int(1) != 0, request.Text(0)};
        return true;
    }
    // Taken while the child cannot have been collected yet, so it names that child for sure.
    const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) {
        const int error = errno;
        ::kill(pid, SIGKILL);
        return refuse(std::string("cannot watch the helper: ") + std::strerror(error));
    }
    children_[pid] = serial;
    channel_.SendWithFd({HelperOp::Spawned, request.call, {1, int64_t(serial), pid}, {}}, pidfd);
    ::close(pidfd);
    return false;
}

void ZygoteServer::ReportEnds() {
    signalfd_siginfo info;
    while (::read(signals_, &info, sizeof info) == ssize_t(sizeof info)) { }
    int status = 0;
    for (pid_t pid; (pid = ::waitpid(-1, &status, WNOHANG)) > 0;) {
        const auto child = children_.find(pid);
        if (child == children_.end()) continue;
        channel_.Send({HelperOp::Ended, 0, {int64_t(child->second), pid, status}, {}});
        children_.erase(child);
    }
}

}  // namespace quill
