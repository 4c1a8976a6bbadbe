/*
 * Keeps the shared budget the header describes, with one mutex over holders_, keyed by converter
 * id. A converter Joins for an id, marks each new file with StartFile so its age orders it, and
 * calls Report with its helper's resident bytes to learn whether to run, wait or yield; a yielded
 * one asks HasRoom before starting again. The Locked helpers expect the mutex to be held by their
 * caller.
 */
#include "MemoryBroker.h"

#include <algorithm>

#include "MemoryBudget.h"

namespace quill {

MemoryBroker& MemoryBroker::Instance() {
    static MemoryBroker* broker = new MemoryBroker;  // converters may report while the process ends
    return *broker;
}

void MemoryBroker::SetTotal(uint64_t bytes) {
    std::lock_guard lock(mutex_);
    total_ = bytes;
}

uint64_t MemoryBroker::Total() const {
    std::lock_guard lock(mutex_);
    return TotalLocked();
}

// With total_ 0, each call reads MemoryBudget::Resident() again.
uint64_t MemoryBroker::TotalLocked() const { return total_ ? total_ : MemoryBudget::Resident(); }

uint64_t MemoryBroker::SumLocked() const {
    uint64_t sum = 0;
    for (const auto& [id, holder] : holders_) sum += holder.resident;
    return sum;
}

// The converter whose file started first; 0 when none has started one.
uint64_t MemoryBroker::EldestLocked() const {
    // Age 0 means no file started yet and never counts.
    uint64_t eldest = 0, age = UINT64_MAX;
    for (const auto& [id, holder] : holders_)
        if (holder.age && holder.age < age) eldest = id, age = holder.age;
    return eldest;
}

uint64_t MemoryBroker::Join() {
    std::lock_guard lock(mutex_);
    // Ids start at 1, so 0 can mean none.
    holders_[++nextId_] = {};
    return nextId_;
}

void MemoryBroker::Leave(uint64_t id) {
    std::lock_guard lock(mutex_);
    holders_.erase(id);
}

void MemoryBroker::StartFile(uint64_t id) {
    std::lock_guard lock(mutex_);
    if (auto it = holders_.find(id); it != holders_.end()) it->second.age = ++nextAge_;
}

MemoryBroker::Verdict MemoryBroker::Report(uint64_t id, uint64_t resident) {
    std::lock_guard lock(mutex_);
    const auto it = holders_.find(id);
    if (it == holders_.end()) return Verdict::Go;
    Holder& self = it->second;
    // A flagged holder with memory gets Yield once, and its share drops to 0 at once; a report of
    // 0 just clears the flag.
    if (self.yield && resident) {
        self.yield = false;
        self.resident = 0;
        return Verdict::Yield;
    }
    self.yield = false;
    self.resident = resident;
    const uint64_t sum = SumLocked();
    peak_ = std::max(peak_, sum);
    // Example: budget 8 GiB, holders at 5 and 4 GiB give 9 GiB; the younger gets Wait, the eldest
    // Go.
    if (sum <= TotalLocked()) return Verdict::Go;
    if (EldestLocked() != id) return Verdict::Wait;
    // The eldest never waits: the youngest file holding memory gives it back.
    Holder* youngest = nullptr;
    for (auto& [other, holder] : holders_)
        if (other != id && holder.resident && !holder.yield && (!youngest || holder.age > youngest->age)) youngest = &holder;
    if (youngest) youngest->yield = true;
    return Verdict::Go;
}

bool MemoryBroker::HasRoom(uint64_t id, uint64_t bytes) {
    std::lock_guard lock(mutex_);
    const uint64_t sum = SumLocked(), total = TotalLocked();
    // total - sum is taken only when sum <= total, so it never wraps.
    return EldestLocked() == id || (sum <= total && total - sum >= bytes);
}

uint64_t MemoryBroker::PeakTotal() const {
    std::lock_guard lock(mutex_);
    return peak_;
}

void MemoryBroker::ResetPeak() {
    std::lock_guard lock(mutex_);
    peak_ = 0;
}

}  // namespace quill
