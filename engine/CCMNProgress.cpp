/*
 * Maps each callback's done/total into the current stage's base..base+span slice of the file's
 * percentage and raises the shared value only when the result is larger. An optional 5-byte tag
 * filter decides which callbacks count, and BatchProgress averages the per-file values.
 */
#include "CCMNProgress.h"

namespace engine {

CCMNProgress::CCMNProgress(ProgressValue progress, CancelFlag cancelFlag, int stage)
    : progress_(std::move(progress))
    , cancelFlag_(std::move(cancelFlag))
    , stage_(stage)
{
}

bool CCMNProgress::IsCancelled()
{
    return cancelFlag_ && cancelFlag_->load();
}

void CCMNProgress::SetRange(int base, int span)
{
    base_.exchange(base);
    span_.exchange(span);
}

void CCMNProgress::SetTag(const std::string& tag)
{
    tag_ = tag;
    tagFilterOn_ = true;
}

bool CCMNProgress::OnProgress(const char* tag, int done, int total)
{
    if (!progress_)
        return true;
    if (tagFilterOn_) {
        // Position by position over 5 bytes: a shorter tag ends at its terminator and never matches.
        for (size_t i = 0; i < 5; ++i) {
            const char expected = i < tag_.size() ? tag_[i] : '\0';
            // A null tag or a mismatch only ignores the callback; returning true still lets the
            // module go on.
            if (!tag || tag[i] != expected || tag[i] == '\0')
                return true;
        }
    }
    if (total == 0)
        return true;
    // Example: base 40, span 25, done 3 of 6 gives 40 + int(12.5) = 52.
    const int32_t value = base_ + int32_t(double(done) / double(total) * double(span_));
    int32_t current = progress_->load();
    // Retries only while no other thread has stored a larger value, so the percentage never falls.
    while (value > current && !progress_->compare_exchange_weak(current, value)) { }
    return true;
}

const std::vector<StagePlan>& ConversionStagePlan()
{
    static const std::vector<StagePlan> plan = {
        {0, "Load/", 0, 20}, {2, "Resiz", 20, 20}, {3, "Dithe", 40, 25}, {4, "Dithe", 65, 20}, {1, "Save/", 85, 15},
    };
    return plan;
}

int BatchProgress(const std::vector<ProgressValue>& files)
{
    if (files.empty())
        return 0;
    int64_t sum = 0;
    for (const ProgressValue& value : files)
        sum += value ? value->load() : 0;
    return int(sum * 100 / int64_t(files.size()));
}

}  // namespace engine
