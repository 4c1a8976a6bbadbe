#include "HelperPool.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "ErrorLog.h"
#include "MemoryBudget.h"
#include "ModulePath.h"
#include "Zygote.h"

namespace fs = std::filesystem;

namespace quill {

struct HelperPool::State {
    std::mutex mutex;
    HelperConfig config;
    std::vector<std::unique_ptr<HelperProcess>> idle;
    int live = 0;
    int peakLive = 0;  // most converters alive at once since the batch began
    bool spareStarting = false;

    // Helpers are started from this one thread, which lives as long as the process: a
    // helper's parent-death signal follows the thread that started it, and pool threads end.
    std::mutex launchMutex;
    std::condition_variable launchReady;
    std::deque<std::function<void()>> launches;

    // Helpers are forked by a zygote when one serves; only the launcher thread touches these.
    // NORVALE_HELPER_ZYGOTE=0 starts each helper on its own (to compare the two).
    const bool zygoteWanted = [] {
        const char* value = std::getenv("NORVALE_HELPER_ZYGOTE");
        return !value || std::strcmp(value, "0") != 0;
    }();
    std::shared_ptr<Zygote> zygote;
    std::optional<HelperConfig> zygoteRefused;  // folders for which no zygote works

    HelperProcess* StartHelper(const HelperConfig& config, std::string& error) {
        if (zygoteWanted && !(zygoteRefused && zygoteRefused->SameFolders(config))) {
            std::string why;
            // Twice: the zygote may have been killed since it last answered.
            for (int attempt = 0; attempt < 2; ++attempt) {
                if (!zygote || !zygote->Serves(config)) zygote = Zygote::Start(config, why);
                if (!zygote) break;
                if (HelperProcess* helper = HelperProcess::Spawn(zygote, config, why)) return helper;
                zygote.reset();
            }
            zygoteRefused = config;
            ErrorLog::Instance().Warning("conversion helpers are started one by one: " + why);
        }
        return HelperProcess::Start(config, error);
    }

    void Launcher() {
        for (;;) {
            std::unique_lock lock(launchMutex);
            launchReady.wait(lock, [&] { return !launches.empty(); });
            auto job = std::move(launches.front());
            launches.pop_front();
            lock.unlock();
            job();
        }
    }
};

HelperPool& HelperPool::Instance() {
    static HelperPool* pool = new HelperPool;
    return *pool;
}

HelperPool::HelperPool()
    : state_(new State) {
    state_->config.program = (fs::path(ModuleDirectory()) / "quill-imaging-helper").string();
    std::thread([state = state_] { state->Launcher(); }).detach();
}

void HelperPool::Configure(const std::string& programDir, const std::string& tempDir, const std::string& errorLogPath) {
    {
        std::lock_guard lock(state_->mutex);
        HelperConfig& config = state_->config;
        config.programDir = programDir;
        config.tempDir = tempDir;
        config.errorLogPath = errorLogPath;
        ++config.generation;
    }
    if (!tempDir.empty()) HelperProcess::RemoveStaleScratch(tempDir);
    StartSpare();
}

// A helper takes a few milliseconds to fork from the zygote, and about a tenth of a second to
// start on its own (loading its libraries, ImageMagick's start-up): when none is idle, one is
// started ahead, off the callers' path, so that the next converter rarely waits.
void HelperPool::StartSpare() {
    HelperConfig config;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->spareStarting || !state_->idle.empty()) return;
        state_->spareStarting = true;
        config = state_->config;
    }
    config.budget = MemoryBudget::Bytes();
    config.budgetChosen = MemoryBudget::Chosen();
    {
        std::lock_guard lock(state_->launchMutex);
        state_->launches.push_back([this, config] {
            std::string error;
            std::unique_ptr<HelperProcess> helper(state_->StartHelper(config, error));
            std::lock_guard lock(state_->mutex);
            state_->spareStarting = false;
            if (helper && helper->Generation() == state_->config.generation) state_->idle.push_back(std::move(helper));
        });
    }
    state_->launchReady.notify_one();
}

void HelperPool::SetBudget(uint64_t bytes, bool chosen) {
    MemoryBudget::Set(bytes, chosen);
    std::lock_guard lock(state_->mutex);
    ++state_->config.generation;
}

std::string HelperPool::TempDir() {
    std::lock_guard lock(state_->mutex);
    return state_->config.tempDir;
}

std::unique_ptr<HelperProcess> HelperPool::Acquire(std::string& error) {
    HelperConfig config;
    std::unique_ptr<HelperProcess> found;
    std::vector<std::unique_ptr<HelperProcess>> outdated;
    {
        std::lock_guard lock(state_->mutex);
        config = state_->config;
        while (!state_->idle.empty() && !found) {
            std::unique_ptr<HelperProcess> helper = std::move(state_->idle.back());
            state_->idle.pop_back();
            if (helper->Generation() == config.generation)
                found = std::move(helper);
            else
                outdated.push_back(std::move(helper));
        }
    }
    for (auto& helper : outdated) helper->Stop(1000);
    if (found) {
        StartSpare();
        return found;
    }
    config.budget = MemoryBudget::Bytes();
    config.budgetChosen = MemoryBudget::Chosen();
    std::mutex doneMutex;
    std::condition_variable doneReady;
    bool done = false;
    HelperProcess* started = nullptr;
    {
        std::lock_guard lock(state_->launchMutex);
        state_->launches.push_back([&] {
            HelperProcess* helper = state_->StartHelper(config, error);
            std::lock_guard doneLock(doneMutex);
            started = helper;
            done = true;
            doneReady.notify_one();
        });
    }
    state_->launchReady.notify_one();
    {
        std::unique_lock lock(doneMutex);
        doneReady.wait(lock, [&] { return done; });
    }
    StartSpare();
    return std::unique_ptr<HelperProcess>(started);
}

void HelperPool::Release(std::unique_ptr<HelperProcess> helper, bool healthy) {
    if (!helper) return;
    {
        std::lock_guard lock(state_->mutex);
        // Never more idle helpers than converters could want at once.
        const size_t most = std::max(2u, std::thread::hardware_concurrency());
        if (healthy && helper->Generation() == state_->config.generation && state_->idle.size() < most) {
            state_->idle.push_back(std::move(helper));
            return;
        }
    }
    if (healthy)
        helper->Stop(1000);
    else
        helper->Kill();
}

void HelperPool::ConverterCreated() {
    std::lock_guard lock(state_->mutex);
    ++state_->live;
    state_->peakLive = std::max(state_->peakLive, state_->live);
}

void HelperPool::ConverterReleased() {
    std::lock_guard lock(state_->mutex);
    state_->live = std::max(0, state_->live - 1);
}

unsigned HelperPool::ThreadShare() {
    std::lock_guard lock(state_->mutex);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return std::max(1u, cores / unsigned(std::max(1, state_->peakLive)));
}

void HelperPool::FinishBatch() {
    std::vector<std::unique_ptr<HelperProcess>> idle;
    std::string tempDir;
    int live = 0;
    {
        std::lock_guard lock(state_->mutex);
        idle.swap(state_->idle);
        tempDir = state_->config.tempDir;
        live = state_->live;
        state_->peakLive = live;
    }
    for (auto& helper : idle) helper->Stop(2000);
    if (live > 0 || tempDir.empty()) return;  // live converters may still use their files
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(tempDir, ec)) {
        if (entry.path().filename().string().rfind("magick-", 0) == 0) fs::remove(entry.path(), ec);
    }
}

}  // namespace quill
