#pragma once
// A unit of work the task pool runs on one of its worker threads.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace engine {

enum TaskState : int32_t {
    TS_PENDING = 1,  // waiting for a worker
    TS_RUNNING = 2,  // taken by a worker
    TS_CANCEL_REQUESTED = 4,
    TS_CANCELLED = 8,
    TS_ANSWERED = 16,  // its result is out: the key may be queued again while this run winds down
};

class ITask {
public:
    virtual ~ITask() = default;
    // Does the work; runs on a worker thread.
    virtual bool Run() = 0;
    // Asks the task to stop; must not block.
    virtual bool Cancel() = 0;

    // Called just before the task hands its result over: whoever receives it may queue the same
    // key again at once, before the worker has taken this task off the list.
    void MarkAnswered()
    {
        std::lock_guard<std::mutex> lock(mutex);
        state |= TS_ANSWERED;
    }

    std::mutex mutex;
    std::atomic<int32_t> state{TS_PENDING};
    std::thread::id thread;
};

}  // namespace engine
