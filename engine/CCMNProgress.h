#pragma once
// Turns the imaging module's per-stage progress callbacks into one per-file percentage that
// only ever grows, and hands the task's cancel flag to the module.
#include "ProgressValue.h"
#include "QuillImageConvert.h"

#include <string>
#include <vector>

namespace engine {

class CCMNProgress : public IMonitorProgress {
public:
    CCMNProgress(ProgressValue progress, CancelFlag cancelFlag, int stage);

    bool OnProgress(const char* tag, int done, int total) override;
    int GetStage() override { return stage_; }
    bool IsCancelled() override;

    void SetRange(int base, int span);
    // Only callbacks whose tag starts with the same 5 bytes are counted from now on.
    void SetTag(const std::string& tag);

private:
    std::atomic<int32_t> base_{0};
    std::atomic<int32_t> span_{100};
    ProgressValue progress_;
    CancelFlag cancelFlag_;
    int stage_;
    std::string tag_;
    std::atomic<bool> tagFilterOn_{false};
};

// One stage of a conversion and the share of the file's percentage it covers.
struct StagePlan {
    int stage;
    const char* tag;
    int base;
    int span;
};

// Load 0-20, Resize 20-40, Dither 40-65 and 65-85, Save 85-100, in registration order.
const std::vector<StagePlan>& ConversionStagePlan();

// Sum of the per-file values × 100 / their count (0..10000); 0 for an empty batch.
int BatchProgress(const std::vector<ProgressValue>& files);

}  // namespace engine
