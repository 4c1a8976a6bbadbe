#pragma once
// The helper process's side: runs one ImgConvert per job on the requests of one converter in
// the program, sends progress back as it comes and takes a cancellation at any time.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "HelperChannel.h"
#include "QuillImageConvert.h"

namespace quill {

class ImgConvert;

class HelperServer {
public:
    // `lockdown` describes the protections in force, for the program to report.
    HelperServer(int fd, std::string lockdown);
    ~HelperServer();
    // Serves requests until the program lets it go or closes its end; returns the exit code.
    int Run();
    // Run ended because the program's end closed without a word: the program is gone.
    bool Abandoned() const { return abandoned_; }

private:
    // Stands in for the program's monitor of one stage.
    class StageMonitor : public IMonitorProgress {
    public:
        StageMonitor(HelperServer& server, int stage)
            : server_(server)
            , stage_(stage) { }
        bool OnProgress(const char* tag, int done, int total) override;
        int GetStage() override { return stage_; }
        bool IsCancelled() override { return server_.CancelRequested(); }

    private:
        HelperServer& server_;
        int stage_;
        std::string lastTag_;
        int lastStep_ = -1;
    };

    HelperMessage Serve(const HelperMessage& request);
    bool CancelRequested();
    void ApplyThreadShare(int64_t threads);
    void SendProgress(int stage, const char* tag, int done, int total);

    HelperChannel channel_;
    std::string lockdown_;
    std::unique_ptr<ImgConvert> converter_;
    std::unique_ptr<StageMonitor> monitors_[5];
    CImgInfo probe_{};
    uint32_t call_ = 0;
    int64_t threads_ = 0;
    std::atomic<bool> cancelled_{false};
    bool abandoned_ = false;
    std::mutex pollMutex_;
    std::chrono::steady_clock::time_point lastPoll_{};
};

}  // namespace quill
