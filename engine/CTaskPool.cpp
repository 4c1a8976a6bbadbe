#include "CTaskPool.h"

#include "DebugOutput.h"

#include <sstream>

namespace engine {

CTaskPool::~CTaskPool()
{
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
    maxThreads_ = count < 1 ? 1 : count;
}

int CTaskPool::MaxThreads() const
{
    std::lock_guard<std::mutex> lock(stateMutex_);
    return maxThreads_;
}

void CTaskPool::AddTask(const QString& key, const std::shared_ptr<ITask>& task)
{
    Reap();
    {
        std::lock_guard<std::mutex> lock(taskMutex_);
        if (tasks_.IndexOf(key) != -1)
            return;
        tasks_.Set(key, task);
    }
    bool start = false;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        start = active_ < maxThreads_;
    }
    if (start)
        StartWorker();
}

bool CTaskPool::HasTask(const QString& key) const
{
    std::lock_guard<std::mutex> lock(taskMutex_);
    return tasks_.IndexOf(key) != -1;
}

bool CTaskPool::IsBusy() const
{
    std::lock_guard<std::mutex> lock(stateMutex_);
    return active_ > 0 || alive_ - active_ > 0;
}

void CTaskPool::StartWorker()
{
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
    for (const std::shared_ptr<ITask>& task : tasks_.Values()) {
        if (task->state & TS_PENDING)
            return task;
    }
    return nullptr;
}

void CTaskPool::RemoveTask(const ITask* task)
{
    std::lock_guard<std::mutex> lock(taskMutex_);
    const auto& values = tasks_.Values();
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i].get() == task) {
            tasks_.RemoveAt(i);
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
        idle = --active_ <= 0;
        empty = --alive_ <= 0;
    }
    // A task added while this worker was leaving saw it still counted and started nobody.
    if (HasPendingWithRoom()) {
        StartWorker();
        *ended = true;
        return;
    }
    shell::WindowHandle window = 0;
    {
        std::lock_guard<std::mutex> lock(notifyMutex_);
        window = notifyWnd_;
    }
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
    for (const std::shared_ptr<ITask>& task : tasks_.Values()) {
        if (task->state & TS_PENDING)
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
        const int position = tasks_.IndexOf(key);
        if (position < 0)
            return false;
        task = tasks_.At(size_t(position));
    }
    CancelOne(task);
    return true;
}

bool CTaskPool::CancelAll(bool wait)
{
    for (size_t position = 0;;) {
        std::shared_ptr<ITask> task;
        {
            std::lock_guard<std::mutex> lock(taskMutex_);
            if (position >= tasks_.Size())
                break;
            task = tasks_.At(position);
        }
        // A running task stays listed: step over it. Otherwise the list shrank: start again.
        position = CancelOne(task) ? position + 1 : 0;
    }
    if (!wait)
        return true;

    std::list<Worker> all;
    {
        std::lock_guard<std::mutex> lock(threadMutex_);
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
    tasks_.Clear();
    return true;
}

}  // namespace engine
