/*
 * Holds the process-wide budget in atomics; a stored 0 means none is set, and Bytes falls back to
 * Default. InMemory, MagickMemory and Resident all derive from Bytes and Chosen.
 */
#include "MemoryBudget.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

namespace quill {
namespace {

std::atomic<uint64_t> gBudget{0};
std::atomic<bool> gChosen{false};

}  // namespace

uint64_t MemoryBudget::Default() {
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
    const uint64_t memory = pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : kMaxDefault;
    const uint64_t workers = std::max(1u, std::thread::hardware_concurrency() / 2);
    // For example, 16 GiB and 8 hardware threads give 4 workers, and 16 GiB / 5 = 3.2 GiB, which
    // lies inside the 64 MiB to 4 GiB range.
    return std::clamp(memory / (workers + 1), kMin, kMaxDefault);
}

uint64_t MemoryBudget::Bytes() {
    const uint64_t set = gBudget;
    return set ? set : Default();
}

void MemoryBudget::Set(uint64_t bytes, bool chosen) {
    // A nonzero budget below kMin is raised to kMin. Chosen stays false whenever the budget is
    // cleared.
    gBudget = bytes ? std::max(bytes, kMin) : 0;
    gChosen = chosen && bytes;
}

bool MemoryBudget::Chosen() { return gChosen; }

uint64_t MemoryBudget::InMemory() { return Chosen() ? Bytes() : std::min(Bytes(), kDefaultInMemory); }

uint64_t MemoryBudget::MagickMemory() { return Chosen() ? Bytes() : InMemory() / 2; }

uint64_t MemoryBudget::Resident() { return InMemory() + (Chosen() ? kChosenSlack : kDefaultSlack); }

std::string MemoryBudget::Describe(uint64_t bytes) {
    char text[32];
    // Sizes of 1 GiB or more are shown in GiB with one decimal. Smaller sizes are shown in whole
    // MiB, with any remainder cut off.
    if (bytes >= (1ull << 30))
        std::snprintf(text, sizeof text, "%.1f GiB", double(bytes) / double(1ull << 30));
    else
        std::snprintf(text, sizeof text, "%llu MiB", static_cast<unsigned long long>(bytes >> 20));
    return text;
}

bool MemoryBudget::Allows(uint64_t width, uint64_t height, std::string& error) {
    const uint64_t budget = Bytes();
    // Sides are at most 2^20 here (checked before), so the product cannot overflow.
    const uint64_t need = width * height * kBytesPerPixel;
    if (need <= budget) return true;
    error = "image is " + std::to_string(width) + " \u00d7 " + std::to_string(height) + " pixels, which needs " + Describe(need) +
        " of memory; the memory budget is " + Describe(budget);
    return false;
}

}  // namespace quill
