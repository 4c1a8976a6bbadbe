/*
 * Turns text lines written into a named FIFO into Qt signals. Open checks or creates the FIFO,
 * opens it non-blocking and attaches a read notifier to the descriptor. Each notification drains
 * the descriptor into a pending buffer, cuts complete lines at line feeds, parses each with
 * ParseStartupLine and emits the matching signal. The destructor closes the descriptor and removes
 * the FIFO only when Open created it.
 */
#include "CStartupPipeReader.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace splash {

namespace {

constexpr qsizetype kMaxLine = 4096;  // a longer "line" is garbage, not a state text

}  // namespace

std::optional<StartupLine> ParseStartupLine(const QByteArray& line)
{
    // The prefixes are 6 and 9 bytes long, so mid starts just after the colon. A state text is cut
    // to at most 200 characters, and an empty text is still a valid State.
    if (line.startsWith("state:"))
        return StartupLine{StartupLine::Kind::State, QString::fromUtf8(line.mid(6)).left(200)};
    if (line.startsWith("progress:")) {
        bool ok = false;
        // Trimming allows spaces around the number, and a non-number gives nullopt. An
        // out-of-range value is clamped: "progress: 150" becomes 100 and "progress:-5" becomes 0.
        const int value = line.mid(9).trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
        return StartupLine{StartupLine::Kind::Progress, QString(), std::clamp(value, 0, 100)};
    }
    // Exit needs this exact line, so "exit: now" is ignored.
    if (line == "exit:")
        return StartupLine{StartupLine::Kind::Exit, QString()};
    return std::nullopt;
}

CStartupPipeReader::~CStartupPipeReader()
{
    // The notifier goes before the descriptor it watches is closed.
    delete notifier_;
    if (fd_ >= 0)
        ::close(fd_);
    if (madeHere_)
        ::unlink(path_.constData());
}

bool CStartupPipeReader::Open(const QString& path)
{
    path_ = path.toLocal8Bit();
    struct stat info { };
    // lstat does not follow a symbolic link, so a link under this name fails the FIFO test and is
    // refused.
    if (::lstat(path_.constData(), &info) == 0) {
        if (!S_ISFIFO(info.st_mode) || info.st_uid != ::getuid()) {
            error_ = QStringLiteral("'%1' exists and is not a FIFO of this user").arg(path);
            return false;
        }
    } else if (errno != ENOENT || ::mkfifo(path_.constData(), 0600) != 0) {
        error_ =
            QStringLiteral("cannot make the FIFO '%1': %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    } else {
        // The destructor unlinks only a FIFO made here; a reused one stays.
        madeHere_ = true;
    }
    // Read and write: the FIFO then always has a writer, so no end-of-file arrives between the
    // program's writes and the notifier does not spin while nobody writes.
    fd_ = ::open(path_.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd_ < 0) {
        error_ =
            QStringLiteral("cannot open the FIFO '%1': %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read);
    connect(notifier_, &QSocketNotifier::activated, this, &CStartupPipeReader::ReadAvailable);
    return true;
}

void CStartupPipeReader::ReadAvailable()
{
    char buffer[4096];
    ssize_t got;
    // The descriptor is non-blocking, so the loop ends when read returns 0 or -1, having taken
    // everything written so far.
    while ((got = ::read(fd_, buffer, sizeof buffer)) > 0)
        pending_.append(buffer, got);
    qsizetype end;
    // Each complete line leaves the buffer with its line feed before it is parsed, and unknown
    // lines are skipped without a signal.
    while ((end = pending_.indexOf('\n')) >= 0) {
        const QByteArray line = pending_.left(end);
        pending_.remove(0, end + 1);
        const std::optional<StartupLine> parsed = ParseStartupLine(line);
        if (!parsed)
            continue;
        switch (parsed->kind) {
        case StartupLine::Kind::State:
            emit stateChanged(parsed->text);
            break;
        case StartupLine::Kind::Progress:
            emit progressChanged(parsed->progress);
            break;
        case StartupLine::Kind::Exit:
            // Returning leaves any later lines in pending_ unparsed; nothing after the exit is
            // signalled in this call.
            emit exitRequested();
            return;
        }
    }
    // Only a tail without a line feed is left here. Once it exceeds kMaxLine it is dropped, so a
    // writer that never ends a line cannot grow the buffer without limit.
    if (pending_.size() > kMaxLine)
        pending_.clear();
}

}  // namespace splash
