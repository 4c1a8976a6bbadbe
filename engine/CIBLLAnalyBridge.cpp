/*
 * Runs the probes of a fixed path list on worker threads. Each thread takes the next index from a
 * shared counter, writes that path's outcome into its own slot and raises the finished count that
 * GetCurrent reads. The last thread to end gathers the slots into items and failures in path
 * order, then calls the done callback. Cancel sets a flag that the workers and each probe's
 * monitor check.
 */
#include "CIBLLAnalyBridge.h"

#include "CImgAnalyzeTask.h"

#include <algorithm>

namespace engine {

CIBLLAnalyBridge::CIBLLAnalyBridge(QStringList paths, IImgConverterFactory& factory, int threads)
    : paths_(std::move(paths))
    , threads_(std::clamp(threads, 1, std::max(1, int(paths_.size()))))
    , factory_(factory)
{
}

CIBLLAnalyBridge::~CIBLLAnalyBridge()
{
    Cancel();
    // Cancel first so the workers stop at their next path instead of running through the rest of
    // the list.
    Wait();
}

int CIBLLAnalyBridge::GetCurrent(QString& path)
{
    const int finished = position_;
    path = finished < paths_.size() ? paths_[finished] : QString();
    return finished;
}

void CIBLLAnalyBridge::Start(std::function<void()> onDone)
{
    if (!workers_.empty())
        return;  // one run per bridge
    onDone_ = std::move(onDone);
    slots_.resize(size_t(paths_.size()));
    running_ = threads_;
    for (int i = 0; i < threads_; ++i)
        workers_.emplace_back(&CIBLLAnalyBridge::Analyse, this);
}

void CIBLLAnalyBridge::Wait()
{
    for (std::thread& worker : workers_) {
        // A worker that reaches Wait itself, for instance from onDone, is not joined, because a
        // thread cannot join itself.
        if (worker.joinable() && worker.get_id() != std::this_thread::get_id())
            worker.join();
    }
}

void CIBLLAnalyBridge::Analyse()
{
    CImgAnalyzeTask task(factory_, &cancelRequested_);
    for (int index = next_++; index < paths_.size() && !cancelRequested_; index = next_++) {
        CImgTaskResult result;
        result.sourcePath = paths_[index];
        const AnalysisOutcome outcome = task.Run(&result);
        if (cancelRequested_)
            break;  // finished after the user cancelled: not one of the files analysed before it
        Slot& slot = slots_[size_t(index)];
        if (outcome == AnalysisOutcome::Probed) {
            slot.item = std::make_shared<CIImage>(result.sourcePath);
            slot.item->width = result.width;
            slot.item->height = result.height;
            slot.item->sizeText = result.sizeText;
            slot.item->dimText = result.dimText;
        } else {
            slot.failure = {int(outcome), result.sourcePath, result.errorText};
        }
        slot.done = true;
        ++position_;
    }
    // Only the thread that brings running_ to zero collects, so no other worker still writes a
    // slot.
    if (--running_ > 0)
        return;
    Collect();
    if (onDone_)
        onDone_();
}

void CIBLLAnalyBridge::Collect()
{
    for (Slot& slot : slots_) {
        if (!slot.done)
            continue;
        if (slot.item)
            items_.push_back(std::move(slot.item));
        else
            failures_.push_back(std::move(slot.failure));
    }
    slots_.clear();
}

}  // namespace engine
