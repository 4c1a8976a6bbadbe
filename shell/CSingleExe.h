#pragma once
// The single-instance guard: an exclusive lock on the file "<runtime folder>/<mutex name>". The
// first process holds it until it exits; a later one finds the first one's main window, brings
// it to the front and ends.
#include <QString>
#include <cstdint>

namespace shell {

class CSingleExe {
public:
    CSingleExe() = default;
    virtual ~CSingleExe();
    CSingleExe(const CSingleExe&) = delete;
    CSingleExe& operator=(const CSingleExe&) = delete;

    enum class Outcome {
        First,      // this process holds the lock
        Second,     // another process holds it (its window was activated when found)
        LockFailed  // the lock file could not be opened
    };
    // Takes the lock, or looks for the running instance's window (up to the time-out) and
    // activates it when the activate flag is 1.
    virtual Outcome Acquire();
    // Drops the lock; always true.
    virtual bool Release();
    virtual bool ReleaseAndSucceed() { return Release(); }
    // Forgets the names and the lock without closing it; flag and time-out back to their defaults.
    virtual void Reset();

    void SetMutexName(const QString& name) { mutexName_ = name; }
    void SetWindowClass(const QString& name) { windowClass_ = name; }
    void SetWindowTitle(const QString& title) { windowTitle_ = title; }
    int Handle() const { return lockFd_; }
    int ActivateFlag() const { return activate_; }
    void SetActivateFlag(int flag) { activate_ = flag; }
    uint32_t WaitTimeout() const { return waitMs_; }
    void UseStartupTimeout() { waitMs_ = 3000; }

    // The process-wide guard.
    static CSingleExe& Instance();

private:
    QString mutexName_;
    QString windowClass_;
    QString windowTitle_;
    int lockFd_ = -1;
    int activate_ = 1;
    uint32_t waitMs_ = 120000;
};

}  // namespace shell
