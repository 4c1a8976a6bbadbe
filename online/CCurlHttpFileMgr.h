#pragma once
// Runs many downloads, each on its own worker thread, fed by a dispatcher thread from a pending
// queue; failed downloads are tried again up to the retry count. Observer calls come from the
// workers and are serialised by one lock. stop() may be called from inside an observer call: the
// calling worker is then left to finish on its own.
#include "CCurlHttpFile.h"
#include "CCurlHttpFileInterface.h"
#include "threadtask.h"

#include <QString>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

namespace online {

class CCurlHttpFileMgr : public CCurlHttpFileInterface {
public:
    using Notice = std::function<void(const QString& title, const QString& text)>;

    CCurlHttpFileMgr();
    int onFileProgress(CCurlHttpFile* file, int64_t downloaded, int64_t total) override;
    ~CCurlHttpFileMgr() override;
    CCurlHttpFileMgr(const CCurlHttpFileMgr&) = delete;
    CCurlHttpFileMgr& operator=(const CCurlHttpFileMgr&) = delete;

    // Queues a download into `directory` under the name the server gives; null when the target
    // cannot be prepared (see lastError()).
    std::shared_ptr<CCurlHttpFile> add(const std::string& url, const QString& directory, uint64_t userData);
    // Queues a download into the given file.
    std::shared_ptr<CCurlHttpFile> addTo(const std::string& url, const QString& localPath, uint64_t userData);

    bool start();
    void stop();
    void setObserver(CCurlHttpFileMgrInterface* observer);
    void setRetryCount(int64_t count) { retryCount_ = count; }
    void setTimeouts(int32_t connectMs, int32_t totalMs);
    // Settings handed to every file added afterwards.
    void setCaBundlePath(const std::string& path) { caBundlePath_ = path; }
    void setResume(bool on) { resume_ = on; }
    // How a message for the user is shown (by default it goes to the diagnostic output).
    void setNotice(Notice notice) { notice_ = std::move(notice); }

    size_t pendingCount() const;
    void cancelAll();
    void clearPending();
    void clearActive();
    // An active file that is neither busy nor running, removed from the active list.
    std::shared_ptr<CCurlHttpFile> takeIdle();
    QString lastError() const;

private:
    std::shared_ptr<CCurlHttpFile> queue(const std::string& url, uint64_t userData,
                                         const std::function<bool(CCurlHttpFile&)>& target);
    bool dispatch(threadtask<bool>::State& state);
    bool work(const std::shared_ptr<CCurlHttpFile>& file);
    // Takes the observer lock; gives up (false) when the manager is stopping and the lock is held
    // elsewhere, since its holder may be waiting for this very thread.
    bool lockObserver();

    std::list<std::shared_ptr<CCurlHttpFile>> pending_;
    mutable std::mutex pendingLock_;
    std::condition_variable pendingChanged_;
    std::list<std::shared_ptr<CCurlHttpFile>> active_;
    mutable std::recursive_mutex activeLock_;
    std::unique_ptr<threadtask<bool>> dispatcher_;
    std::list<std::unique_ptr<threadtask<bool>>> workers_;
    std::recursive_mutex workersLock_;
    CCurlHttpFileMgrInterface* observer_ = nullptr;
    // Shared with the workers: one left running after stop() still unlocks it at its end.
    std::shared_ptr<std::recursive_timed_mutex> observerLock_ = std::make_shared<std::recursive_timed_mutex>();
    std::atomic<bool> stop_{false};
    std::atomic<int64_t> retryCount_{0};
    int32_t connectTimeoutMs_ = 0;
    int32_t totalTimeoutMs_ = 0;
    std::string caBundlePath_;
    bool resume_ = false;
    Notice notice_;
    mutable std::mutex errorLock_;
    QString lastError_;
};

}  // namespace online
