/*
 * Runs keyed tasks on worker threads that start on demand and leave when idle. Adding a task lists
 * it in tasks_ and taskIndex_ and starts workers up to maxThreads_. Each worker repeatedly claims
 * the oldest pending task under that task's own mutex, runs it and removes it, and it leaves when
 * nothing is pending or the limit has dropped below the active count. active_ and alive_ change
 * under stateMutex_ before a thread starts and after its loop ends. Each ended thread is joined
 * later by Reap or CancelAll. Where both locks are held, a task's mutex is taken before
 * taskMutex_.
 */
#include "CTaskPool.h"

#include "DebugOutput.h"

#include <sstream>

namespace engine {

CTaskPool::~CTaskPool()
{
    // Workers run WorkerLoop on this object, so every worker is joined before the pool goes away.
    CancelAll(true);
}

void CTaskPool::SetNotifyWindow(shell::WindowHandle window)
{
    std::lock_guard<std::mutex> lock(notifyMutex_);
    notifyWnd_ = window;
}

void CTaskPool::SetMaxThreads(int count)
{
    std::lock_guard<std::mutex> lock(stateMutex_);
    // A count below 1 becomes 1. Lowering the limit stops no running task; surplus workers leave
    // before claiming their next task.
    maxThreads_ = count < 1 ? 1 : count;
}

int CTaskPool::MaxThreads() const
{
    std::lock_guard<std::mutex> lock(stateMutex_);
    return maxThreads_;
}

void CTaskPool::AddTask(const QString& key, const std::shared_ptr<ITask>& task)
{
    AddTasks({{key, task}});
}

void CTaskPool::AddTasks(const std::vector<std::pair<QString, std::shared_ptr<ITask>>>& tasks)
{
    // Joins the workers that have already ended, so the worker list does not grow with every
    // batch.
    Reap();
    int added = 0;
    {
        std::lock_guard<std::mutex> lock(taskMutex_);
        for (const auto& [key, task] : tasks) {
            // This also drops a repeated key within the same batch, since the first copy was
            // indexed just above and is still pending. A key held only by an answered task is
            // taken over by the new entry, because insert replaces it.
            if (HasTaskLocked(key))
                continue;
            tasks_.push_back({key, task});
            taskIndex_.insert(key, std::prev(tasks_.end()));
            ++added;
        }
    }
    // At most one new worker per added task, and none beyond the limit: with a limit of 4, 1
    // active and 10 added, three start.
    StartWorkers(added);
}

void CTaskPool::StartWorkers(int wanted)
{
    for (int i = 0; i < wanted; ++i) {
        {
            std::lock_guard<std::mutex> lock(stateMutex_);
            if (active_ >= maxThreads_)
                return;
        }
        StartWorker();
    }
}

bool CTaskPool::HasTask(const QString& key) const
{
    std::lock_guard<std::mutex> lock(taskMutex_);
    return HasTaskLocked(key);
}

ITask* CTaskPool::LiveTaskLocked(const QString& key) const
{
    // The caller holds taskMutex_. A key whose task has TS_ANSWERED counts as absent.
    const auto found = taskIndex_.constFind(key);
    if (found == taskIndex_.cend() || ((*found)->task->state & TS_ANSWERED))
        return nullptr;
    return (*found)->task.get();
}

bool CTaskPool::IsBusy() const
{
    std::lock_guard<std::mutex> lock(stateMutex_);
    return active_ > 0 || alive_ - active_ > 0;
}

void CTaskPool::StartWorker()
{
    // Set by the worker as its last step. Reap joins only threads whose flag is set.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    // Counted before the thread runs, so that a burst of AddTask calls never starts more
    // workers than the limit allows.
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        ++active_;
        ++alive_;
    }
    std::lock_guard<std::mutex> lock(threadMutex_);
    workers_.push_back({std::thread(&CTaskPool::WorkerLoop, this, ended), ended});
}

std::shared_ptr<ITask> CTaskPool::TakeNextPending()
{
    std::lock_guard<std::mutex> lock(taskMutex_);
    // Returns the oldest pending task without claiming it; claiming happens in WorkerLoop under
    // the task's mutex.
    for (const Entry& entry : tasks_) {
        if (entry.task->state & TS_PENDING)
            return entry.task;
    }
    return nullptr;
}

void CTaskPool::RemoveTask(const ITask* task)
{
    std::lock_guard<std::mutex> lock(taskMutex_);
    // Tasks end roughly in the order they were added: the one sought is near the front.
    for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
        if (it->task.get() == task) {
            // The key may already name a newer task queued after this one answered.
            const auto indexed = taskIndex_.find(it->key);
            if (indexed != taskIndex_.end() && *indexed == it)
                taskIndex_.erase(indexed);
            tasks_.erase(it);
            return;
        }
    }
}

void CTaskPool::WorkerLoop(std::shared_ptr<std::atomic<bool>> ended)
{
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(stateMutex_);
            if (active_ > maxThreads_)
                break;  // the limit was lowered: surplus workers leave
        }
        std::shared_ptr<ITask> task = TakeNextPending();
        if (!task)
            break;
        bool run = false;
        {
            std::lock_guard<std::mutex> lock(task->mutex);
            // Only the worker that still finds TS_PENDING under the task's mutex marks it running
            // and runs it; a task cancelled before this point is not run.
            if (task->state & TS_PENDING) {
                task->state = (task->state & ~TS_PENDING) | TS_RUNNING;
                task->thread = std::this_thread::get_id();
                run = true;
            }
        }
        if (run)
            task->Run();
        RemoveTask(task.get());
    }

    bool idle = false, empty = false;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        // idle means no worker remains active and empty means no worker remains alive; each
        // decides which message is posted below.
        idle = --active_ <= 0;
        empty = --alive_ <= 0;
    }
    // A task added while this worker was leaving saw it still counted and started nobody.
    if (HasPendingWithRoom()) {
        // The replacement is counted before this thread marks itself ended, so active_ never drops
        // to zero in between.
        StartWorker();
        *ended = true;
        return;
    }
    shell::WindowHandle window = 0;
    {
        std::lock_guard<std::mutex> lock(notifyMutex_);
        window = notifyWnd_;
    }
    // The pool's address is sent with each message, so the window can tell which pool finished.
    const intptr_t self = intptr_t(this);
    if (idle && shell::IsWindow(window))
        shell::PostMessage(window, UM_BATCH_FINISHED, 0, self);
    if (empty && shell::IsWindow(window))
        shell::PostMessage(window, UM_POOL_EMPTY, 0, self);
    *ended = true;
}

bool CTaskPool::HasPendingWithRoom()
{
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        if (active_ >= maxThreads_)
            return false;
    }
    std::lock_guard<std::mutex> lock(taskMutex_);
    for (const Entry& entry : tasks_) {
        if (entry.task->state & TS_PENDING)
            return true;
    }
    return false;
}

void CTaskPool::Reap()
{
    std::list<Worker> finished;
    {
        std::lock_guard<std::mutex> lock(threadMutex_);
        for (auto it = workers_.begin(); it != workers_.end();) {
            // A thread cannot join itself (std::thread::join throws in that case), so the caller's
            // own thread is left for a later Reap.
            if (*it->ended && it->thread.get_id() != std::this_thread::get_id()) {
                finished.splice(finished.end(), workers_, it++);
            } else {
                ++it;
            }
        }
    }
    for (Worker& worker : finished)
        worker.thread.join();
}

bool CTaskPool::CancelOne(const std::shared_ptr<ITask>& task)
{
    bool running = false;
    {
        std::lock_guard<std::mutex> lock(task->mutex);
        // A running task stays listed; its worker removes it when Run returns. Any other task
        // loses TS_PENDING at once, so no worker will claim it, and it is unlisted here.
        if (task->state & TS_RUNNING) {
            task->state |= TS_CANCEL_REQUESTED;
            running = true;
        } else {
            task->state = (task->state & ~TS_PENDING) | TS_CANCEL_REQUESTED;
            RemoveTask(task.get());
        }
    }
    bool cancel = false;
    {
        std::lock_guard<std::mutex> lock(task->mutex);
        // Turns the request into TS_CANCELLED, and task->Cancel is called outside the lock.
        if (task->state & TS_CANCEL_REQUESTED) {
            task->state = (task->state & ~TS_CANCEL_REQUESTED) | TS_CANCELLED;
            cancel = true;
        }
    }
    if (cancel)
        task->Cancel();
    return running;
}

bool CTaskPool::CancelTask(const QString& key)
{
    std::shared_ptr<ITask> task;
    {
        std::lock_guard<std::mutex> lock(taskMutex_);
        // False both for an unknown key and for a key whose task has answered.
        if (!HasTaskLocked(key))
            return false;
        // The shared_ptr is copied under the lock, so the task outlives its removal from the list
        // inside CancelOne.
        task = (*taskIndex_.constFind(key))->task;
    }
    CancelOne(task);
    return true;
}

bool CTaskPool::CancelAll(bool wait)
{
    // Tasks are added on the thread that cancels them all, so the list taken here is complete.
    std::vector<std::shared_ptr<ITask>> listed;
    {
        std::lock_guard<std::mutex> lock(taskMutex_);
        listed.reserve(tasks_.size());
        for (const Entry& entry : tasks_)
            listed.push_back(entry.task);
    }
    for (const std::shared_ptr<ITask>& task : listed)
        CancelOne(task);
    // Without waiting, running tasks are only asked to stop, and their workers keep going and
    // remove them.
    if (!wait)
        return true;

    std::list<Worker> all;
    {
        std::lock_guard<std::mutex> lock(threadMutex_);
        // The workers are taken out of the list under the lock and joined after it is released.
        all.swap(workers_);
    }
    for (Worker& worker : all) {
        std::ostringstream id;
        id << worker.thread.get_id();
        shell::DebugOutput(QStringLiteral("线程取消： id %1\n").arg(QString::fromStdString(id.str())));
        if (worker.thread.joinable())
            worker.thread.join();
    }
    std::lock_guard<std::mutex> lock(taskMutex_);
    // Every joined worker has finished, and the list and index are emptied together so no key
    // points at a removed entry.
    tasks_.clear();
    taskIndex_.clear();
    return true;
}

}  // namespace engine
