#include "ProgressRelay.h"

#include <algorithm>
#include <cstring>

#include "QuillImageConvert.h"

namespace quill {
namespace {

bool StartsWith(const char* text, const char* prefix) { return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

}  // namespace

void ProgressRelay::Register(int stage, IMonitorProgress* monitor) {
    std::lock_guard lock(mutex_);
    if (stage >= 0 && stage < kStages) monitors_[stage] = monitor;
}

void ProgressRelay::Reset() {
    std::lock_guard lock(mutex_);
    cancelled_ = false;
    ditherPasses_ = 0;
}

bool ProgressRelay::Cancelled() {
    if (cancelled_) return true;
    for (IMonitorProgress* monitor : monitors_) {
        if (monitor && monitor->IsCancelled()) {
            cancelled_ = true;
            return true;
        }
    }
    return false;
}

// Dithering may run twice (colour reduction, then the output palette): the first pass goes to
// the first dither stage and later passes to the second.
int ProgressRelay::StageOf(const char* tag) {
    if (StartsWith(tag, "Load/")) return kStageLoad;
    if (StartsWith(tag, "Save/")) return kStageSave;
    if (StartsWith(tag, "Resize/")) return kStageResize;
    if (StartsWith(tag, "Dither/")) return ditherPasses_ == 0 ? kStageDither1 : kStageDither2;
    return -1;
}

bool ProgressRelay::Report(const char* tag, int64_t done, int64_t total) {
    if (Cancelled()) return false;
    std::lock_guard lock(mutex_);
    int stage = StageOf(tag);
    if (stage < 0 || !monitors_[stage]) return true;
    int scaledDone = int(done), scaledTotal = int(total);
    if (total > INT32_MAX) {  // keep the ratio when counts exceed int
        scaledTotal = 1 << 30;
        scaledDone = int(double(done) / double(total) * scaledTotal);
    }
    monitors_[stage]->OnProgress(tag, scaledDone, scaledTotal);
    if (stage == kStageDither1 && done + 1 >= total) ++ditherPasses_;
    return true;
}

MagickBooleanType ProgressRelay::MagickMonitor(const char* tag, const MagickOffsetType offset, const MagickSizeType span,
                                               void* clientData) {
    auto* relay = static_cast<ProgressRelay*>(clientData);
    // Most loops report offsets 0..span-1, some 1..span: count finished steps, capped at span.
    const int64_t total = int64_t(span);
    return relay->Report(tag, std::min<int64_t>(offset + 1, total), total) ? MagickTrue : MagickFalse;
}

}  // namespace quill
