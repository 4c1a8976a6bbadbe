/*
 * Waits, up to a deadline, for the process with a given ID to end. Where the kernel offers
 * pidfd_open, a process descriptor is polled until it becomes readable, which happens when the
 * process exits. Otherwise the process is probed with signal 0 every 100 ms. Both paths use the
 * one deadline computed at the start.
 */
#include "ParentWait.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace tovup {

namespace {

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Clamped at 0, so an expired deadline makes poll return at once instead of receiving a
    // negative timeout, which would wait without end.
    return left > 0 ? int(left) : 0;
}

// A process that exists but belongs to someone else answers EPERM: it still runs.
bool Exists(pid_t pid)
{
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace

bool WaitForProcessEnd(pid_t pid, int timeoutMs)
{
    if (pid <= 0)
        return true;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
#ifdef SYS_pidfd_open
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        pollfd watch{fd, POLLIN, 0};
        int ready;
        do
            ready = ::poll(&watch, 1, RemainingMs(deadline));
        while (ready < 0 && errno == EINTR);
        ::close(fd);
        // 0 means the deadline passed, and a poll error other than EINTR also counts as still
        // running.
        return ready > 0;
    }
    // ESRCH from pidfd_open means the process is already gone.
    if (errno == ESRCH)
        return true;
#endif
    // Kernels before 5.3: look every 100 ms.
    while (Exists(pid)) {
        if (RemainingMs(deadline) == 0)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

}  // namespace tovup
