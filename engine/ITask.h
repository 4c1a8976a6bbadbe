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
};

class ITask {
public:
    virtual ~ITask() = default;
    // Does the work; runs on a worker thread.
    virtual bool Run() = 0;
    // Asks the task to stop; must not block.
    virtual bool Cancel() = 0;

    std::mutex mutex;
    std::atomic<int32_t> state{TS_PENDING};
    std::thread::id thread;
};

}  // namespace engine
