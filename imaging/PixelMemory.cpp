#include "PixelMemory.h"

#include <magick/MagickCore.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace quill {
namespace {

constexpr size_t kAlignment = 64;  // a cache line, as ImageMagick's own aligned blocks

std::mutex gMutex;
std::unordered_map<void*, size_t>& Mapped() {                     // large block start -> mapped length
    static auto* blocks = new std::unordered_map<void*, size_t>;  // outlives ImageMagick's teardown
    return *blocks;
}

// Maps `size` bytes starting on a huge-page boundary, so the whole block can use huge pages.
void* MapAligned(size_t size) {
    const size_t length = (size + PixelMemory::kHugePage - 1) & ~(PixelMemory::kHugePage - 1);
    void* raw = mmap(nullptr, length + PixelMemory::kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    auto start = reinterpret_cast<uintptr_t>(raw);
    uintptr_t aligned = (start + PixelMemory::kHugePage - 1) & ~uintptr_t(PixelMemory::kHugePage - 1);
    if (aligned > start) munmap(raw, aligned - start);
    size_t tail = start + length + PixelMemory::kHugePage - (aligned + length);
    if (tail) munmap(reinterpret_cast<void*>(aligned + length), tail);
    void* block = reinterpret_cast<void*>(aligned);
    madvise(block, length, MADV_HUGEPAGE);  // a hint; without huge pages the block still works
    std::lock_guard lock(gMutex);
    Mapped().emplace(block, length);
    return block;
}

}  // namespace

void PixelMemory::Install() { SetMagickAlignedMemoryMethods(&PixelMemory::Acquire, &PixelMemory::Release); }

void* PixelMemory::Acquire(size_t count, size_t quantum) {
    if (count == 0 || quantum == 0 || count > SIZE_MAX / quantum) return nullptr;
    const size_t size = count * quantum;
    if (size >= kLargeBlock) return MapAligned(size);
    void* block = nullptr;
    return posix_memalign(&block, kAlignment, size) == 0 ? block : nullptr;
}

void PixelMemory::Release(void* block) {
    if (!block) return;
    size_t length = 0;
    {
        std::lock_guard lock(gMutex);
        auto it = Mapped().find(block);
        if (it != Mapped().end()) {
            length = it->second;
            Mapped().erase(it);
        }
    }
    if (length)
        munmap(block, length);
    else
        std::free(block);  // from the C heap, possibly before Install
}

}  // namespace quill
