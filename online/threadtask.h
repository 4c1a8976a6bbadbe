#pragma once
// A packaged task on its own thread, with a future for its result and stop flags the task polls.
// The task's state is shared with its thread, so the object may be dropped while the thread
// still runs (detach()), for example when a task ends its own manager.
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <system_error>
#include <thread>

namespace online {

template <typename T> class threadtask {
public:
    struct State {
        std::packaged_task<T()> task;
        std::atomic<bool> stopRequested{false};
    };

    threadtask()
        : state_(std::make_shared<State>())
    {
    }
    ~threadtask()
    {
        if (thread_.joinable())
            thread_.detach();
    }
    threadtask(const threadtask&) = delete;
    threadtask& operator=(const threadtask&) = delete;

    // Runs fn(state) on a new thread. False, with the error text "threadtask<bool>::start",
    // when the thread cannot be created.
    bool start(std::function<T(State&)> fn)
    {
        auto state = state_;
        // The task holds no owning reference to its own state (that would be a cycle).
        State* raw = state.get();
        state->task = std::packaged_task<T()>([raw, fn = std::move(fn)] { return fn(*raw); });
        result_ = state->task.get_future();
        try {
            thread_ = std::thread([state] { state->task(); });
        } catch (const std::system_error&) {
            error_ = "threadtask<bool>::start";
            return false;
        }
        return true;
    }

    void requestStop() { state_->stopRequested.exchange(true); }
    bool isDone() const
    {
        return !result_.valid() || result_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }
    std::thread::id id() const { return thread_.get_id(); }
    void join()
    {
        if (thread_.joinable())
            thread_.join();
    }
    void detach()
    {
        if (thread_.joinable())
            thread_.detach();
    }
    const std::string& error() const { return error_; }

private:
    std::shared_ptr<State> state_;
    std::thread thread_;
    std::future<T> result_;
    std::string error_;
};

}  // namespace online
