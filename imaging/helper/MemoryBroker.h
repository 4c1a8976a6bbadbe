#pragma once
// One memory budget for all helpers together: more workers never mean more memory. Each
// converter reports what its helper holds resident while it works; as long as the sum fits the
// budget every helper runs. Beyond it the file that started first (the eldest) always goes on,
// while younger ones wait paused until there is room again; should the eldest itself need the
// room the others hold, the youngest gives its memory back (its helper ends) and starts its file
// again once there is room. So a file that fits the budget alone never fails for the others,
// and no two files wait for each other.
#include <cstdint>
#include <map>
#include <mutex>

namespace quill {

class MemoryBroker {
public:
    static MemoryBroker& Instance();

    enum class Verdict {
        Go,     // run (again)
        Wait,   // the others hold the room this helper needs: keep it paused
        Yield,  // let the memory go (end the helper) and start the file again (HasRoom)
    };

    // The budget shared; 0: what one helper may hold (MemoryBudget::Resident()) at each call.
    void SetTotal(uint64_t bytes);
    uint64_t Total() const;

    uint64_t Join();  // a converter; its id
    void Leave(uint64_t id);
    // A new file: it queues behind every file started before it.
    void StartFile(uint64_t id);
    // What the helper of `id` holds now (0 when it has none) and whether it may run.
    Verdict Report(uint64_t id, uint64_t resident);
    // Whether `id`, which gave its memory back, may start again with a helper that will need
    // `bytes`: that much is free, or its file is the eldest.
    bool HasRoom(uint64_t id, uint64_t bytes);

    // What all helpers held together at most, as reported (for tests and benchmarks).
    uint64_t PeakTotal() const;
    void ResetPeak();

private:
    struct Holder {
        uint64_t age = 0;  // order of the file it converts
        uint64_t resident = 0;
        bool yield = false;  // asked to give its memory back
    };
    uint64_t TotalLocked() const;
    uint64_t SumLocked() const;
    uint64_t EldestLocked() const;

    mutable std::mutex mutex_;
    std::map<uint64_t, Holder> holders_;
    uint64_t total_ = 0, nextId_ = 0, nextAge_ = 0, peak_ = 0;
};

}  // namespace quill
