#pragma once
// Probes the pending files on a thread of its own while the analysis dialog shows its progress.
#include "CIAdapterData.h"
#include "ImgConverterFactory.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace engine {

// What the analysis progress dialog reads and controls.
class IAnalyInterface {
public:
    virtual int GetCount() = 0;
    // Files finished so far; `path` becomes the one at that position (empty at the end).
    virtual int GetCurrent(QString& path) = 0;
    virtual int GetSubProgress() = 0;
    // Starts the run; `onDone` is called on the analysis thread when it ends.
    virtual void Start(std::function<void()> onDone) = 0;
    // Stops before the next file.
    virtual void Cancel() = 0;

protected:
    ~IAnalyInterface() = default;
};

// A file the analysis could not read, and why.
struct AnalysisFailure {
    int outcome = 0;
    QString path;
    QString reason;
};

class CIBLLAnalyBridge : public IAnalyInterface {
public:
    CIBLLAnalyBridge(QStringList paths, IImgConverterFactory& factory);
    virtual ~CIBLLAnalyBridge();

    int GetCount() override { return int(paths_.size()); }
    int GetCurrent(QString& path) override;
    int GetSubProgress() override { return 0; }
    void Start(std::function<void()> onDone) override;
    void Cancel() override { cancelRequested_ = 1; }

    // Waits for the thread; the results below may be read afterwards.
    void Wait();
    const std::vector<ImagePtr>& Items() const { return items_; }
    const std::vector<AnalysisFailure>& Failures() const { return failures_; }

private:
    void Analyse();

    std::vector<ImagePtr> items_;
    std::vector<AnalysisFailure> failures_;
    std::atomic<int> position_{0};
    std::thread worker_;
    const QStringList paths_;
    std::function<void()> onDone_;
    std::atomic<int> cancelRequested_{0};
    IImgConverterFactory& factory_;
};

}  // namespace engine
