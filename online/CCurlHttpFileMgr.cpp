/*
 * Carries each queued file from pending_ through the dispatcher thread to a worker thread of its
 * own, which performs it, retries on failure and reports to the observer. A file enters active_
 * when dispatched and stays there after finishing, so takeIdle can reuse it for a later queue
 * call. stop() joins the threads, then empties active_ and pending_. Every observer call goes
 * through observerLock_, which is recursive and timed so that stop() called inside an observer
 * call does not deadlock.
 */
#include "CCurlHttpFileMgr.h"

#include "DebugOutput.h"

#include <chrono>
#include <new>

namespace online {

namespace {
// How long the dispatcher sleeps with nothing queued before rechecking its stop flags.
constexpr auto kDispatchPoll = std::chrono::milliseconds(200);
constexpr auto kLockPoll = std::chrono::milliseconds(50);
}  // namespace

CCurlHttpFileMgr::CCurlHttpFileMgr()
{
    notice_ = [](const QString& title, const QString& text) {
        shell::DebugOutput(title + QStringLiteral(": ") + text);
    };
}

CCurlHttpFileMgr::~CCurlHttpFileMgr()
{
    stop();
}

bool CCurlHttpFileMgr::lockObserver()
{
    // Tries in 50 ms slices rather than blocking, so a worker gives up once stop_ is set while
    // stop() may be holding the lock and waiting to join it.
    while (!observerLock_->try_lock_for(kLockPoll))
        if (stop_.load())
            return false;
    return true;
}

int CCurlHttpFileMgr::onFileProgress(CCurlHttpFile* file, int64_t downloaded, int64_t total)
{
    // Non-zero makes the file abort, so a stopping manager cuts transfers short; otherwise the
    // observer's answer is passed through.
    if (stop_.load())
        return 1;
    if (!lockObserver())
        return 1;
    const int answer = observer_ ? observer_->onFileProgress(this, file, downloaded, total) : 0;
    observerLock_->unlock();
    return answer;
}

void CCurlHttpFileMgr::setObserver(CCurlHttpFileMgrInterface* observer)
{
    std::lock_guard lock(*observerLock_);
    observer_ = observer;
}

void CCurlHttpFileMgr::setTimeouts(int32_t connectMs, int32_t totalMs)
{
    connectTimeoutMs_ = connectMs;
    totalTimeoutMs_ = totalMs;
}

QString CCurlHttpFileMgr::lastError() const
{
    std::lock_guard lock(errorLock_);
    return lastError_;
}

std::shared_ptr<CCurlHttpFile> CCurlHttpFileMgr::queue(const std::string& url, uint64_t userData,
                                                       const std::function<bool(CCurlHttpFile&)>& target)
{
    // A reused file keeps any timeout left at zero here, so it may carry its earlier values.
    std::shared_ptr<CCurlHttpFile> file = takeIdle();
    if (!file) {
        try {
            file = std::make_shared<CCurlHttpFile>();
        } catch (const std::bad_alloc&) {
            std::lock_guard lock(errorLock_);
            lastError_ = QStringLiteral("can't new CCurlHttpFile");
            return nullptr;
        }
    }
    file->setUrl(url);
    file->setRequestUrl({});
    file->setObserver(this);
    file->setUserData(userData);
    file->setCaBundlePath(caBundlePath_);
    file->setResume(resume_);
    if (connectTimeoutMs_ != 0)
        file->setConnectTimeout(connectTimeoutMs_);
    if (totalTimeoutMs_ != 0)
        file->setTotalTimeout(totalTimeoutMs_);
    // On failure the file is dropped, even a reused one already taken out of active_, and the
    // file's own error becomes lastError.
    if (!target(*file)) {
        std::lock_guard lock(errorLock_);
        lastError_ = file->getErr();
        return nullptr;
    }
    {
        std::lock_guard lock(pendingLock_);
        pending_.push_back(file);
    }
    pendingChanged_.notify_all();
    return file;
}

std::shared_ptr<CCurlHttpFile> CCurlHttpFileMgr::add(const std::string& url, const QString& directory,
                                                     uint64_t userData)
{
    return queue(url, userData, [&](CCurlHttpFile& file) { return file.prepareTarget(url, directory); });
}

std::shared_ptr<CCurlHttpFile> CCurlHttpFileMgr::addTo(const std::string& url, const QString& localPath,
                                                       uint64_t userData)
{
    return queue(url, userData, [&](CCurlHttpFile& file) {
        file.setLocalPath(localPath);
        return true;
    });
}

bool CCurlHttpFileMgr::start()
{
    if (dispatcher_)
        return true;
    // Cleared before the thread starts so that a manager stopped earlier can run again.
    stop_.exchange(false);
    auto dispatcher = std::make_unique<threadtask<bool>>();
    if (!dispatcher->start([this](threadtask<bool>::State& state) { return dispatch(state); })) {
        std::lock_guard lock(errorLock_);
        lastError_ = QString::fromStdString(dispatcher->error());
        return false;
    }
    dispatcher_ = std::move(dispatcher);
    return true;
}

bool CCurlHttpFileMgr::dispatch(threadtask<bool>::State& state)
{
    while (!stop_.load() && !state.stopRequested.load()) {
        std::shared_ptr<CCurlHttpFile> file;
        {
            std::unique_lock lock(pendingLock_);
            // The predicate guards against spurious wakeups; the recheck below covers a timeout
            // with nothing queued.
            pendingChanged_.wait_for(lock, kDispatchPoll, [&] { return stop_.load() || !pending_.empty(); });
            if (stop_.load() || pending_.empty())
                continue;
            file = pending_.front();
            pending_.pop_front();
            // Marked busy before it enters active_, so takeIdle, which only takes non-busy files,
            // cannot hand it out meanwhile.
            file->setBusy(true);
        }
        // Reapplied here so that timeouts set after queueing still reach the file.
        if (connectTimeoutMs_ != 0)
            file->setConnectTimeout(connectTimeoutMs_);
        if (totalTimeoutMs_ != 0)
            file->setTotalTimeout(totalTimeoutMs_);

        auto worker = std::make_unique<threadtask<bool>>();
        {
            std::lock_guard lock(activeLock_);
            // Added before the worker starts so cancelAll can reach it; after a failed start it
            // stays here, not busy, and takeIdle may reuse it.
            active_.push_back(file);
        }
        if (!worker->start([this, file](threadtask<bool>::State&) { return work(file); })) {
            file->setBusy(false);
            std::lock_guard lock(errorLock_);
            lastError_ = QString::fromStdString(worker->error());
            continue;
        }
        std::lock_guard lock(workersLock_);
        // Finished workers are reaped each time one is added, so the list holds few more than the
        // running transfers.
        for (auto it = workers_.begin(); it != workers_.end();) {
            if ((*it)->isDone()) {
                (*it)->join();
                it = workers_.erase(it);
            } else {
                ++it;
            }
        }
        workers_.push_back(std::move(worker));
    }
    return true;
}

bool CCurlHttpFileMgr::work(const std::shared_ptr<CCurlHttpFile>& file)
{
    // After onFileFinished this worker may outlive the manager: only these copies are used then.
    const auto observerLock = observerLock_;
    const auto keepFile = file;
    bool result = file->perform();
    // Set again after every perform so the file stays busy through the retries and the finish
    // call, whatever perform left.
    file->setBusy(true);
    // With retryCount_ 2 and repeated failure, perform runs three times; 0 gives one try. Stop and
    // cancel also end the loop.
    for (int64_t attempt = 1; !result && attempt <= retryCount_.load() && !stop_.load() && !file->isCancelled();
         ++attempt) {
        if (!lockObserver())
            break;
        auto* retryObserver = dynamic_cast<CCurlHttpFileMgrInterface2*>(observer_);
        const bool stopRetrying = retryObserver && retryObserver->onFileRetry(this, file.get(), attempt);
        // The local copy is unlocked, which stays valid even if the manager is gone.
        observerLock->unlock();
        if (stopRetrying)
            break;
        result = file->perform();
        file->setBusy(true);
    }
    // When stopping keeps the lock out of reach, onFileFinished is skipped, but busy is still
    // cleared below.
    if (lockObserver()) {
        if (observer_)
            observer_->onFileFinished(this, file.get(), result);
        observerLock->unlock();
    }
    keepFile->setBusy(false);
    return result;
}

void CCurlHttpFileMgr::stop()
{
    // Set first so that workers stop retrying, progress calls answer abort and lockObserver gives
    // up.
    stop_.exchange(true);
    pendingChanged_.notify_all();
    if (dispatcher_) {
        dispatcher_->requestStop();
        if (dispatcher_->id() == std::this_thread::get_id())
            dispatcher_->detach();
        else
            dispatcher_->join();
        dispatcher_.reset();
    }
    // Cancels only after the dispatcher has ended, so no file can join active_ behind the cancel.
    cancelAll();

    std::list<std::unique_ptr<threadtask<bool>>> workers;
    {
        std::lock_guard lock(workersLock_);
        // Joined outside workersLock_, so the lock is not held while transfers wind down.
        workers.swap(workers_);
    }
    for (auto& worker : workers) {
        if (worker->id() == std::this_thread::get_id()) {
            // Called from this worker's own observer call: it cannot wait for itself.
            if (notice_)
                notice_(QStringLiteral("err"), QStringLiteral("thread id is same"));
            worker->detach();
        } else {
            worker->join();
        }
    }
    // Cleared after the joins; a detached worker keeps its own shared copy of its file.
    clearActive();
    clearPending();
}

size_t CCurlHttpFileMgr::pendingCount() const
{
    std::lock_guard lock(pendingLock_);
    return pending_.size();
}

void CCurlHttpFileMgr::cancelAll()
{
    std::lock_guard lock(activeLock_);
    for (auto& file : active_)
        file->cancel();
}

void CCurlHttpFileMgr::clearPending()
{
    std::lock_guard lock(pendingLock_);
    pending_.clear();
}

void CCurlHttpFileMgr::clearActive()
{
    std::lock_guard lock(activeLock_);
    active_.clear();
}

std::shared_ptr<CCurlHttpFile> CCurlHttpFileMgr::takeIdle()
{
    std::lock_guard lock(activeLock_);
    // The first non-busy file in list order is taken; null when the list is empty or every file is
    // busy.
    for (auto it = active_.begin(); it != active_.end(); ++it) {
        if (!(*it)->isBusy()) {
            auto file = *it;
            active_.erase(it);
            return file;
        }
    }
    return nullptr;
}

}  // namespace online
