#pragma once
// Runs tasks on worker threads started on demand, up to a limit, strictly in the order they
// were added; tasks are keyed by source path so one can be cancelled by path. When a worker
// ends and none is active any more the notification window gets message 1956.
#include "EngineMessages.h"
#include "ITask.h"
#include "MsgWindow.h"

#include <QHash>
#include <QString>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace engine {

class CTaskPool {
public:
    CTaskPool() = default;
    ~CTaskPool();
    CTaskPool(const CTaskPool&) = delete;
    CTaskPool& operator=(const CTaskPool&) = delete;

    void SetNotifyWindow(shell::WindowHandle window);
    void SetMaxThreads(int count);
    int MaxThreads() const;

    // Appends the task unless its key is present (then the task is dropped) and starts a worker
    // when fewer than the limit are active.
    void AddTask(const QString& key, const std::shared_ptr<ITask>& task);
    // The same for many tasks at once, under one lock: a batch of thousands starts at once.
    void AddTasks(const std::vector<std::pair<QString, std::shared_ptr<ITask>>>& tasks);
    bool HasTask(const QString& key) const;
    bool CancelTask(const QString& key);
    // Cancels every task; with `wait`, also joins every worker and empties the list.
    bool CancelAll(bool wait);
    bool IsBusy() const;

    // For callers that combine a HasTask test with their own decision.
    std::mutex& TaskListMutex() const { return taskMutex_; }
    // A task that has answered no longer holds its key, though its worker may still be ending it.
    bool HasTaskLocked(const QString& key) const { return LiveTaskLocked(key) != nullptr; }

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };

    void StartWorker();
    void WorkerLoop(std::shared_ptr<std::atomic<bool>> ended);
    std::shared_ptr<ITask> TakeNextPending();
    bool HasPendingWithRoom();
    void RemoveTask(const ITask* task);
    ITask* LiveTaskLocked(const QString& key) const;
    void StartWorkers(int wanted);
    void Reap();
    // Returns true when the task was running and so stays listed until its worker removes it.
    bool CancelOne(const std::shared_ptr<ITask>& task);

    mutable std::mutex threadMutex_;
    std::list<Worker> workers_;

    mutable std::mutex stateMutex_;
    std::atomic<int> alive_{0};
    std::atomic<int> active_{0};
    int maxThreads_ = 1;

    // The tasks in the order added, and where each key's task is: taking, finding and removing a
    // task never walks the whole list, which may hold thousands while workers come and go.
    struct Entry {
        QString key;
        std::shared_ptr<ITask> task;
    };
    mutable std::mutex taskMutex_;
    std::list<Entry> tasks_;
    QHash<QString, std::list<Entry>::iterator> taskIndex_;

    mutable std::mutex notifyMutex_;
    shell::WindowHandle notifyWnd_ = 0;
};

}  // namespace engine
