/*
 * Starts a program and waits for it to confirm its start-up over a named pipe owned by the user.
 * OpenPipe opens the FIFO at the given path, creating it if it is absent. StartAndAwaitStartup
 * drains old data from the pipe and starts the program detached in its own folder. Where the
 * kernel offers it, it opens a pidfd so the wait also ends when the process does. It then polls
 * until an "exit:" line arrives, the process ends, poll fails or the deadline passes. A program
 * that did not confirm is killed through that pidfd.
 */
#include "StartupHandshake.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tovup {

namespace {

using Clock = std::chrono::steady_clock;

// Reads errno as it is now, so it must run before any other call that may change errno.
QString SystemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The pipe, opened for reading. Read and write: the updater is then always a writer itself, so
// the pipe never reports an end while the program opens and closes it.
int OpenPipe(const QString& path, QString& error)
{
    // lstat does not follow links, so a symlink at the path fails the FIFO test. Only a missing
    // path (ENOENT) leads to a new FIFO readable and writable by the owner alone; any other
    // failure returns -1 with the reason.
    const QByteArray local = QFile::encodeName(path);
    struct stat info { };
    if (::lstat(local.constData(), &info) != 0) {
        if (errno != ENOENT || ::mkfifo(local.constData(), 0600) != 0) {
            error = QStringLiteral("cannot make the start-up pipe %1: %2").arg(path, SystemError());
            return -1;
        }
    } else if (!S_ISFIFO(info.st_mode) || info.st_uid != ::getuid()) {
        error = QStringLiteral("%1 is not our start-up pipe").arg(path);
        return -1;
    }
    // O_NONBLOCK lets the read loops stop at the first empty read instead of blocking. O_CLOEXEC
    // keeps the descriptor out of the started program.
    const int fd = ::open(local.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        error = QStringLiteral("cannot open the start-up pipe %1: %2").arg(path, SystemError());
    return fd;
}

}  // namespace

StartupReport StartAndAwaitStartup(const QString& program, const QString& pipePath, int timeoutMs)
{
    StartupReport report;
    const int pipe = OpenPipe(pipePath, report.error);
    if (pipe < 0)
        return report;
    // Lines written before the program started are not its own.
    char drain[4096];
    // The loop ends at the first read that returns -1 because the pipe is empty.
    while (::read(pipe, drain, sizeof drain) > 0) { }

    qint64 pid = 0;
    if (!QProcess::startDetached(program, {}, QFileInfo(program).absolutePath(), &pid) || pid <= 0) {
        ::close(pipe);
        report.error = QStringLiteral("cannot start %1").arg(program);
        return report;
    }
    report.pid = pid_t(pid);
#ifdef SYS_pidfd_open
    // The pidfd becomes readable when the process ends. Without it (ended is -1) only the pipe is
    // polled, and the wait ends only on "exit:", a poll error or the deadline.
    const int ended = int(::syscall(SYS_pidfd_open, report.pid, 0));
#else
    const int ended = -1;
#endif

    // The time left is recomputed on every pass, so an EINTR or unrelated lines never lengthen the
    // total wait. For example, with 30000 ms and 12 s already spent, the next poll gets about
    // 18000.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    QByteArray pending;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            report.error =
                QStringLiteral("%1 did not report its start-up within %2 s").arg(program).arg(timeoutMs / 1000);
            break;
        }
        pollfd watch[2] = {{pipe, POLLIN, 0}, {ended, POLLIN, 0}};
        const int ready = ::poll(watch, ended >= 0 ? 2 : 1, int(left));
        if (ready < 0 && errno != EINTR) {
            report.error = QStringLiteral("cannot watch the start-up of %1: %2").arg(program, SystemError());
            break;
        }
        // A partial line stays in `pending` until its newline arrives. Input "step\nexi" followed
        // by "t:\n" drops "step" and then completes "exit:". Only a line that is exactly "exit:"
        // counts.
        if (ready > 0 && (watch[0].revents & POLLIN)) {
            char buffer[4096];
            ssize_t n;
            while ((n = ::read(pipe, buffer, sizeof buffer)) > 0)
                pending.append(buffer, n);
            qsizetype end;
            while ((end = pending.indexOf('\n')) >= 0) {
                if (pending.left(end) == "exit:")
                    report.confirmed = true;
                pending.remove(0, end + 1);
            }
            // This is checked before the end of the process, so a program that wrote "exit:" and
            // then ended still counts as confirmed.
            if (report.confirmed)
                break;
        }
        if (ended >= 0 && ready > 0 && (watch[1].revents & POLLIN)) {
            report.error = QStringLiteral("%1 ended before it reported its start-up").arg(program);
            break;
        }
    }
    // A program that did not confirm its start may hang: it is ended (through its pidfd, which
    // cannot reach another process that took its number).
    if (!report.confirmed && ended >= 0) {
#ifdef SYS_pidfd_send_signal
        ::syscall(SYS_pidfd_send_signal, ended, SIGKILL, nullptr, 0);
#endif
    }
    if (ended >= 0)
        ::close(ended);
    ::close(pipe);
    return report;
}

}  // namespace tovup
