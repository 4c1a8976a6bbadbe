#pragma once
// Probes the pending files on threads of their own while the analysis dialog shows its progress.
// Each probe waits mostly on the imaging module's helper process, so several run at once; the
// results keep the order of the paths.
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
    // `threads` probes run at once (at least one, at most one per path).
    CIBLLAnalyBridge(QStringList paths, IImgConverterFactory& factory, int threads = 1);
    virtual ~CIBLLAnalyBridge();

    int GetCount() override { return int(paths_.size()); }
    int GetCurrent(QString& path) override;
    int GetSubProgress() override { return 0; }
    void Start(std::function<void()> onDone) override;
    void Cancel() override { cancelRequested_ = 1; }

    // Waits for the threads; the results below may be read afterwards, in the order of the paths.
    // After a cancel they hold the files whose probes had finished before it.
    void Wait();
    const std::vector<ImagePtr>& Items() const { return items_; }
    const std::vector<AnalysisFailure>& Failures() const { return failures_; }

private:
    // One file's outcome, written by the thread that probed it.
    struct Slot {
        bool done = false;
        ImagePtr item;
        AnalysisFailure failure;
    };
    void Analyse();
    // The results of the finished run, by the last thread to end.
    void Collect();

    std::vector<ImagePtr> items_;
    std::vector<AnalysisFailure> failures_;
    std::vector<Slot> slots_;
    std::atomic<int> next_{0};      // the next path to take
    std::atomic<int> position_{0};  // files finished
    std::atomic<int> running_{0};
    std::vector<std::thread> workers_;
    const QStringList paths_;
    const int threads_;
    std::function<void()> onDone_;
    std::atomic<int> cancelRequested_{0};
    IImgConverterFactory& factory_;
};

}  // namespace engine
