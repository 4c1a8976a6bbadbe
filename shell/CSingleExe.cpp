#include "CSingleExe.h"

#include "RuntimeFolder.h"
#include "SysPath.h"
#include "SysWindow.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace shell {

CSingleExe::~CSingleExe()
{
    Release();
}

CSingleExe& CSingleExe::Instance()
{
    static CSingleExe guard;
    return guard;
}

CSingleExe::Outcome CSingleExe::Acquire()
{
    Release();
    const QByteArray path = JoinPath(RuntimeFolder(), mutexName_).toLocal8Bit();
    // O_NOFOLLOW: a link planted under the lock's name must not make us create or lock another file.
    lockFd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd_ < 0)
        return Outcome::LockFailed;
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) == 0)
        return Outcome::First;
    Release();
    if (activate_ == 1) {
        if (const NativeWindow window = FindWindowWait(windowClass_, windowTitle_, waitMs_))
            ActivateWindow(window);
    }
    return Outcome::Second;
}

bool CSingleExe::Release()
{
    if (lockFd_ >= 0)
        ::close(lockFd_);  // closing drops the lock
    lockFd_ = -1;
    return true;
}

void CSingleExe::Reset()
{
    mutexName_.clear();
    windowClass_.clear();
    lockFd_ = -1;
    activate_ = 1;
    waitMs_ = 120000;
}

}  // namespace shell
