#pragma once
// One helper process as the program sees it: started, spoken to over a socket, stopped.
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "HelperChannel.h"

namespace quill {

// What a helper is started with.
struct HelperConfig {
    std::string program;     // the helper executable
    std::string programDir;  // as given to OnInitMagick
    std::string tempDir;
    std::string errorLogPath;
    uint64_t budget = 0;        // bytes; the helper's memory budget
    bool budgetChosen = false;  // by the user (MemoryBudget::Set)
    uint64_t generation = 0;    // helpers of an older configuration are not reused

    bool SameFolders(const HelperConfig& other) const {
        return program == other.program && programDir == other.programDir && tempDir == other.tempDir &&
            errorLogPath == other.errorLogPath;
    }
};

class Zygote;

class HelperProcess {
public:
    // Starts a helper. It dies with this process (PR_SET_PDEATHSIG), so the thread calling
    // this must live as long as the process: the pool starts helpers from one such thread.
    static HelperProcess* Start(const HelperConfig& config, std::string& error);
    // Has `zygote` fork a helper instead: no start-up of its own, and the same thread rule.
    static HelperProcess* Spawn(const std::shared_ptr<Zygote>& zygote, const HelperConfig& config, std::string& error);
    // Starts the helper program (as a zygote with `zygote`); `fd` is the socket to speak over.
    // `scratch` is the helper's own folder (none for a zygote).
    static bool Launch(const HelperConfig& config, bool zygote, const std::string& scratch, pid_t& pid, int& fd,
                       std::string& error);
    // Makes a private folder for a new helper in the temporary folder; empty with `error` set.
    static std::string MakeScratch(const HelperConfig& config, std::string& error);
    // Removes the folders of helpers of programs that no longer run.
    static void RemoveStaleScratch(const std::string& tempDir);
    ~HelperProcess();  // stops the process if it still runs
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    const HelperChannel& Channel() const { return channel_; }
    pid_t Pid() const { return pid_; }
    uint64_t Generation() const { return generation_; }
    // The private folder the program made for this helper: the only one it may write to.
    const std::string& Scratch() const { return scratch_; }

    // The zygote that forked this helper; null for a helper started on its own.
    const std::shared_ptr<Zygote>& ZygoteOf() const { return zygote_; }
    // Kills the process at once and collects it.
    void Kill();
    // Stops the process where it is (SIGSTOP), or lets it go on.
    void Pause(bool stop);
    // Closes the socket (the helper then ends by itself), waits up to `graceMs`, then kills.
    void Stop(int graceMs);
    // How the process ended, for a message: "signal 6", "exit code 1"; waits for its end.
    std::string Reap();
    // Resident memory of the process in bytes; 0 when unknown.
    uint64_t ResidentBytes() const;
    // Processor time the process has used, in clock ticks; 0 when unknown.
    uint64_t CpuTicks() const;

private:
    HelperProcess(pid_t pid, int fd, uint64_t generation, std::string scratch);
    void CloseSocket();

    pid_t pid_;
    HelperChannel channel_;
    uint64_t generation_;
    std::string scratch_;  // removed once the helper has ended
    bool reaped_ = false;
    bool statusKnown_ = true;
    int status_ = 0;
    // A helper forked by a zygote is not our child: it is signalled through a pidfd (its pid may
    // be reused once it has been collected) and its end comes from the zygote's reports.
    std::shared_ptr<Zygote> zygote_;
    uint64_t serial_ = 0;
    int pidfd_ = -1;
};

}  // namespace quill
