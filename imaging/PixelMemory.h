#pragma once
// Allocator for ImageMagick's aligned blocks (its pixel caches). Large blocks are mapped
// directly and marked for transparent huge pages: first touch of a pixel cache then costs one
// fault per 2 MiB instead of one per 4 KiB. That matters most when a cancelled resize releases a
// barely written cache, which this ImageMagick zero-fills in full before freeing it.
#include <cstddef>

namespace quill {

class PixelMemory {
public:
    // Routes ImageMagick's aligned allocations here; call before ImageMagick allocates pixels.
    static void Install();

    static void* Acquire(size_t count, size_t quantum);
    static void Release(void* block);

    static constexpr size_t kLargeBlock = size_t(4) << 20;  // smaller blocks use the C heap
    static constexpr size_t kHugePage = size_t(2) << 20;
};

}  // namespace quill
