#pragma once
// Shared per-file progress (0..100, -1 once its item is gone) and cancel flags, read and
// written from several threads without locks.
#include <atomic>
#include <cstdint>
#include <memory>

namespace engine {

using ProgressValue = std::shared_ptr<std::atomic<int32_t>>;
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

inline ProgressValue MakeProgressValue(int32_t value = 0)
{
    return std::make_shared<std::atomic<int32_t>>(value);
}
inline CancelFlag MakeCancelFlag()
{
    return std::make_shared<std::atomic<bool>>(false);
}

}  // namespace engine
