#include "CIBLLAnalyBridge.h"

#include "CImgAnalyzeTask.h"

namespace engine {

CIBLLAnalyBridge::CIBLLAnalyBridge(QStringList paths, IImgConverterFactory& factory)
    : paths_(std::move(paths))
    , factory_(factory)
{
}

CIBLLAnalyBridge::~CIBLLAnalyBridge()
{
    Cancel();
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
    if (worker_.joinable())
        return;  // one run per bridge
    onDone_ = std::move(onDone);
    worker_ = std::thread(&CIBLLAnalyBridge::Analyse, this);
}

void CIBLLAnalyBridge::Wait()
{
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id())
        worker_.join();
}

void CIBLLAnalyBridge::Analyse()
{
    CImgAnalyzeTask task(factory_, &cancelRequested_);
    for (const QString& path : paths_) {
        if (cancelRequested_)
            break;
        CImgTaskResult result;
        result.sourcePath = path;
        const AnalysisOutcome outcome = task.Run(&result);
        if (cancelRequested_)
            break;  // finished after the user cancelled: not one of the files analysed before it
        if (outcome == AnalysisOutcome::Probed) {
            auto item = std::make_shared<CIImage>(path);
            item->width = result.width;
            item->height = result.height;
            item->sizeText = result.sizeText;
            item->dimText = result.dimText;
            items_.push_back(item);
        } else {
            failures_.push_back({int(outcome), path, result.errorText});
        }
        ++position_;
    }
    if (onDone_)
        onDone_();
}

}  // namespace engine
