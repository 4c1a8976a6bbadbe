#pragma once
// The IImgConvert the program gets: each operation runs in a helper process, which reads the
// source and writes the output itself. Progress comes back as it happens; a cancellation is
// sent at once and followed by a kill when the helper does not stop in time; a helper that
// dies or overruns turns into a failed file and is replaced for the next one.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "HelperChannel.h"
#include "HelperProcess.h"
#include "QuillImageConvert.h"
#include "WatermarkStyle.h"

namespace quill {

class RemoteConvert final : public IImgConvert {
public:
    // How long a helper may take to stop after a cancellation before it is killed.
    static constexpr std::chrono::milliseconds kCancelGrace{800};
    // A helper that reports no progress for this long, and spends no processor time either (a
    // library call that reports nothing still works), is stopped.
    static constexpr std::chrono::seconds kStallLimit{30};
    // How long one file may take, reading to writing, unless a limit is set: a base and a share
    // per megapixel read and written, so that large images on a busy machine are not stopped.
    static constexpr std::chrono::seconds kBaseTimeLimit{120};
    static constexpr std::chrono::milliseconds kTimePerMegapixel{3000};
    // A fixed limit per file instead (QuillSetTimeLimit); zero returns to the automatic one.
    static void SetTimeLimit(std::chrono::seconds limit);
    std::chrono::seconds FileTimeLimit() const;

    RemoteConvert();
    ~RemoteConvert();
    RemoteConvert(const RemoteConvert&) = delete;
    RemoteConvert& operator=(const RemoteConvert&) = delete;

    void RegisterMonitor(int stage, IMonitorProgress* monitor) override;
    bool PostReadStep() override;
    bool SetFormat(const char* formatName) override;
    bool ReadImage(const char* path) override;
    bool ProbeImage(CImgInfo* info, const char* path, int reserved1, int reserved2) override;
    bool WriteImage(const char* path) override;
    bool SetQuality(int quality, const char* formatName, int extra) override;
    bool Resize(uint32_t width, uint32_t height) override;
    bool SetDensity(double dpi, int unit) override;
    CImgInfo* GetImageInfo() override;
    const char* GetLastErrorText() override;
    // Forwarded like the calls above (QuillSetMetadataMode).
    bool SetMetadataMode(int mode);
    bool SetWatermark(const WatermarkStyle& style);
    // The bytes a write would make now (QuillEstimateOutputBytes).
    bool EstimateBytes(uint64_t& bytes);
    // The last failure as a reason code with its values (QuillGetLastErrorReason).
    const char* GetLastErrorReason();
    // The protections a helper runs under, one per line; starts a helper to learn them.
    static std::string SandboxStatus();

private:
    // Sends one request and waits for its reply, passing progress on and watching for cancel.
    bool Call(HelperMessage request, const char* verb, CImgInfo* probe = nullptr);
    bool Answered(const HelperMessage& reply, const char* verb, CImgInfo* probe);
    uint64_t answeredBytes_ = 0;  // the last reply's estimate
    bool EnsureHelper();
    bool Fail(const std::string& text);
    // Drops the helper after a failure it may not survive; `healthy` ones are reused.
    void LetGo(bool healthy);
    bool AnyMonitorCancelled();
    std::string SourceName() const;
    // Opens `source_` (and an MPC image's pixel cache beside it) and passes them to the helper,
    // which opens no path of the user's itself.
    bool PassSource(const char* verb);
    bool PassFile(const std::string& path, int fd, int role, const std::string& temp = {});
    // The temporary files beside `target` the helper writes into; renamed once it succeeded.
    bool PassOutputs(const std::string& target, std::vector<std::string>& temps);
    bool CommitOutputs(const std::string& target, const std::vector<std::string>& temps);
    static int64_t Share();
    static void RemoveTemporaries(const std::string& target);
    // Why the running call must stop (time or memory overrun), or empty.
    std::string Overrun(const char* verb);

    IMonitorProgress* monitors_[5]{};
    std::unique_ptr<HelperProcess> helper_;
    uint32_t calls_ = 0;
    std::string source_;
    std::string format_;  // as set by SetFormat
    std::chrono::steady_clock::time_point fileStart_ = std::chrono::steady_clock::now();
    uint64_t residentLimit_ = 0;
    uint64_t pixelsRead_ = 0, pixelsWritten_ = 0;       // known once read, and once resized
    std::chrono::steady_clock::time_point lastSign_{};  // of life from the helper in the running call
    uint64_t lastCpu_ = 0;                              // the helper's processor time then, in ticks
    CImgInfo info_{};
    std::string lastError_;
    std::string lastReason_;
};

}  // namespace quill
