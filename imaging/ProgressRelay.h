#pragma once
// Forwards progress of ImageMagick and of our own codecs to the monitors registered per stage,
// and turns a monitor's cancellation into a false answer that stops the running operation.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include <magick/MagickCore.h>

#include "ImageCodec.h"

class IMonitorProgress;

namespace quill {

class ProgressRelay : public CodecProgress {
public:
    static constexpr int kStages = 5;

    void Register(int stage, IMonitorProgress* monitor);
    // Forwards one report; false once any monitor asks to cancel.
    bool Report(const char* tag, int64_t done, int64_t total) override;
    bool Cancelled();
    // Clears the latched cancellation and the dither pass count before a new operation.
    void Reset();

    // Signature of ImageMagick's progress monitor; clientData is the relay.
    static MagickBooleanType MagickMonitor(const char* tag, const MagickOffsetType offset, const MagickSizeType span,
                                           void* clientData);

private:
    int StageOf(const char* tag);

    std::mutex mutex_;
    std::array<IMonitorProgress*, kStages> monitors_{};
    std::atomic<bool> cancelled_{false};
    int ditherPasses_ = 0;
};

}  // namespace quill
