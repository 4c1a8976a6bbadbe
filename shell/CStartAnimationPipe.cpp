#include "CStartAnimationPipe.h"

#include "DebugOutput.h"
#include "RuntimeFolder.h"
#include "SysPath.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shell {

CStartAnimationPipe& CStartAnimationPipe::Instance()
{
    static CStartAnimationPipe channel(DefaultPath());
    return channel;
}

QString CStartAnimationPipe::DefaultPath()
{
    return JoinPath(RuntimeFolder(), QStringLiteral("NorvaleConv"));
}

CStartAnimationPipe::CStartAnimationPipe(const QString& fifoPath)
    : path_(fifoPath.toLocal8Bit())
{
    // A reader that goes away must not end the program with SIGPIPE: the write fails instead.
    std::signal(SIGPIPE, SIG_IGN);
    struct stat info { };
    if (::lstat(path_.constData(), &info) == 0) {
        // A start animation made it: reuse it. Anything else of that name is not ours.
        usable_ = S_ISFIFO(info.st_mode) && info.st_uid == ::getuid();
    } else if (errno == ENOENT) {
        usable_ = madeHere_ = ::mkfifo(path_.constData(), 0600) == 0;
    }
}

CStartAnimationPipe::~CStartAnimationPipe()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (madeHere_)
        ::unlink(path_.constData());
}

bool CStartAnimationPipe::Connect()
{
    if (fd_ < 0 && usable_) {
        // Non-blocking: without a reader the open fails at once (ENXIO) instead of waiting.
        fd_ = ::open(path_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    }
    return fd_ >= 0;
}

void CStartAnimationPipe::Write(const QByteArray& line)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Connect())
        return;
    // One write of the whole line (atomic for a FIFO below PIPE_BUF); a full pipe drops it.
    if (::write(fd_, line.constData(), size_t(line.size())) < 0 && errno == EPIPE) {
        ::close(fd_);  // the reader left; a new one may open the FIFO again
        fd_ = -1;
    }
}

void CStartAnimationPipe::SendState(const QString& text)
{
    Write("state:" + text.toUtf8() + '\n');
}

void CStartAnimationPipe::SendProgress(int percent)
{
    Write("progress:" + QByteArray::number(percent < 0 ? 0 : percent) + '\n');
}

void CStartAnimationPipe::SendExit()
{
    Write("exit:\n");
    DebugOutput(QStringLiteral("等待启动动画退出\n"));
    DebugOutput(QStringLiteral("动画退出成功\n"));
}

}  // namespace shell
