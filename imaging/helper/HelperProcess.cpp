/*
 * Starts, signals and collects the helper processes of the pool. A helper comes either from Start,
 * which has Launch fork and exec the helper program directly, or from Spawn, which asks a Zygote
 * to fork one. Either way it gets a private scratch folder from MakeScratch and one end of a
 * SOCK_SEQPACKET socket pair. A directly started helper is our child, signalled by pid and
 * collected with waitpid. A zygote-forked one is signalled through its pidfd, and its end comes
 * from Zygote::WaitEnd. Once reaped_ is set, Kill, Pause and Reap send no more signals; the
 * destructor then closes the descriptors and removes the scratch folder.
 */
#include "HelperProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "Zygote.h"

namespace fs = std::filesystem;

namespace quill {

namespace {

// The program's pid follows this prefix in every folder name, which is how RemoveStaleScratch
// tells whose folder it is.
constexpr const char* kScratchPrefix = "quill-helper-";
// How long the end of a helper may take to be reported, and then to be seen on its own.
constexpr int kReportMs = 2000;

// pidfd_send_signal with no siginfo and no flags: the signal reaches the process the pidfd was
// opened for, even if its pid number has since been given to another process.
void SignalThrough(int pidfd, int signal) { ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0); }

// A helper maps whole images, file after file, and glibc would fault each one in 4 KiB at a time:
// up to a third of a conversion's time went there. Asked to, glibc backs its memory with
// transparent huge pages where the system allows them. Tunables the user set come after ours and win.
std::vector<std::string> HelperEnvironment() {
    // The name keeps its '=', so the prefix match below hits only this variable, not one whose
    // name merely begins with it.
    constexpr const char* kName = "GLIBC_TUNABLES=";
    // Example: with GLIBC_TUNABLES=glibc.malloc.hugetlb=0 set by the user, the helper gets
    // GLIBC_TUNABLES=glibc.malloc.hugetlb=1:glibc.malloc.hugetlb=0.
    std::string tunables = std::string(kName) + "glibc.malloc.hugetlb=1";
    std::vector<std::string> environment;
    // environ is this process's environment; every other entry is copied unchanged, and each
    // GLIBC_TUNABLES entry is merged instead of kept.
    for (char** entry = environ; *entry; ++entry) {
        if (std::strncmp(*entry, kName, std::strlen(kName)) == 0)
            tunables += ":" + std::string(*entry + std::strlen(kName));
        else
            environment.emplace_back(*entry);
    }
    // Exactly one GLIBC_TUNABLES entry results, placed last.
    environment.push_back(tunables);
    return environment;
}

// The pointers point into the strings themselves, so `texts` must stay alive and unresized while
// they are used; execve needs the final null.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

// Private: only Start and Spawn build helpers, and the object takes over `fd`, closing it in
// CloseSocket.
HelperProcess::HelperProcess(pid_t pid, int fd, uint64_t generation, std::string scratch)
    : pid_(pid)
    , channel_(fd)
    , generation_(generation)
    , scratch_(std::move(scratch)) { }

// mkdtemp creates the folder with mode 0700 under a unique name, e.g.
// /tmp/quill-helper-4321-a1B2c3 for program pid 4321; an empty tempDir means the system's
// temporary directory.
std::string HelperProcess::MakeScratch(const HelperConfig& config, std::string& error) {
    std::error_code ec;
    const fs::path parent = config.tempDir.empty() ? fs::temp_directory_path(ec) : fs::path(config.tempDir);
    std::string pattern = (parent / (std::string(kScratchPrefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
    // mkdtemp fills in the XXXXXX in place, so `pattern` now names the folder made.
    if (::mkdtemp(pattern.data())) return pattern;
    error = "cannot make a folder for the conversion helper in '" + parent.string() + "': " + std::strerror(errno);
    return {};
}

// Folders of helpers whose program was killed before it could remove them ("quill-helper-PID-..."):
// they go once no process PID runs.
void HelperProcess::RemoveStaleScratch(const std::string& tempDir) {
    // The error_code overloads make an unreadable folder end the loop instead of throwing.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(tempDir, ec)) {
        const std::string name = entry.path().filename().string();
        // is_directory follows links, so the is_symlink test is what keeps a link to a folder from
        // being followed and emptied.
        if (name.rfind(kScratchPrefix, 0) != 0 || !entry.is_directory(ec) || entry.is_symlink(ec)) continue;
        // strtol stops at the '-' after the pid: "quill-helper-4321-ab" gives 4321. A name without
        // digits gives 0 and is skipped.
        const long pid = std::strtol(name.c_str() + std::strlen(kScratchPrefix), nullptr, 10);
        // Signal 0 only tests whether the pid exists. Only ESRCH removes the folder; EPERM means a
        // process still holds the pid, so its folder stays, as do this program's own.
        if (pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH) fs::remove_all(entry.path(), ec);
    }
}

HelperProcess* HelperProcess::Start(const HelperConfig& config, std::string& error) {
    const std::string scratch = MakeScratch(config, error);
    if (scratch.empty()) return nullptr;
    pid_t pid = -1;
    int fd = -1;
    // On failure the folder is still empty, so rmdir is enough.
    if (!Launch(config, false, scratch, pid, fd, error)) {
        ::rmdir(scratch.c_str());
        return nullptr;
    }
    // The caller owns the returned object.
    return new HelperProcess(pid, fd, config.generation, scratch);
}

HelperProcess* HelperProcess::Spawn(const std::shared_ptr<Zygote>& zygote, const HelperConfig& config, std::string& error) {
    int fds[2];
    // SEQPACKET keeps each message whole; CLOEXEC keeps the socket out of other programs this
    // process starts.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) {
        error = std::string("cannot create a socket for the conversion helper: ") + std::strerror(errno);
        return nullptr;
    }
    const std::string scratch = MakeScratch(config, error);
    Zygote::Child child;
    // The zygote is not asked when MakeScratch failed; `error` is already set then.
    const bool spawned = !scratch.empty() && zygote->Spawn(config.budget, config.budgetChosen, scratch, fds[1], child, error);
    ::close(fds[1]);
    if (!spawned) {
        ::close(fds[0]);
        if (!scratch.empty()) ::rmdir(scratch.c_str());
        return nullptr;
    }
    // The pidfd now belongs to the helper object and is closed by its destructor; the serial names
    // this helper in the zygote's reports.
    auto* helper = new HelperProcess(child.pid, fds[0], config.generation, scratch);
    helper->zygote_ = zygote;
    helper->serial_ = child.serial;
    helper->pidfd_ = child.pidfd;
    return helper;
}

bool HelperProcess::Launch(const HelperConfig& config, bool zygote, const std::string& scratch, pid_t& pid, int& fd,
                           std::string& error) {
    // Checked before fork so the message names the cause; a failed execve shows only as exit code
    // 127.
    if (::access(config.program.c_str(), X_OK) != 0) {
        error = "the conversion helper '" + config.program + "' cannot be run: " + std::strerror(errno);
        return false;
    }
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) {
        error = std::string("cannot create a socket for the conversion helper: ") + std::strerror(errno);
        return false;
    }
    // Everything the child needs is made before fork: after it only async-signal-safe calls.
    std::vector<std::string> args{config.program,
                                  "--fd=3",
                                  "--program-dir=" + config.programDir,
                                  "--temp-dir=" + config.tempDir,
                                  "--error-log=" + config.errorLogPath,
                                  "--budget=" + std::to_string(config.budget),
                                  config.budgetChosen ? "--budget-chosen=1" : "--budget-chosen=0"};
    if (zygote) args.push_back("--zygote");
    if (!scratch.empty()) args.push_back("--scratch=" + scratch);
    std::vector<std::string> environment = HelperEnvironment();
    // Built before fork so the child only calls execve. `args` and `environment` are locals of
    // this frame and outlive that call.
    const std::vector<char*> argv = Pointers(args), envp = Pointers(environment);
    // Taken before fork so the child can compare it with getppid.
    const pid_t parent = ::getpid();
    pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);   // the parent died before the line above
        if (::dup2(fds[1], 3) != 3) ::_exit(127);  // dup2 clears close-on-exec on fd 3
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    // Saved at once: close below may overwrite errno.
    const int forkError = errno;
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        error = std::string("cannot start the conversion helper: ") + std::strerror(forkError);
        return false;
    }
    // The child sees this socket as fd 3, matching "--fd=3".
    fd = fds[0];
    return true;
}

// The process is ended before its folder is removed, so nothing writes into it meanwhile; the
// pidfd is closed last because Kill signals through it.
HelperProcess::~HelperProcess() {
    if (!reaped_) Kill();
    CloseSocket();
    if (pidfd_ >= 0) ::close(pidfd_);
    std::error_code ec;
    if (!scratch_.empty()) fs::remove_all(scratch_, ec);
}

// Resetting to -1 keeps a second call from closing a descriptor number reused since.
void HelperProcess::CloseSocket() {
    if (channel_.Fd() >= 0) ::close(channel_.Fd());
    channel_ = HelperChannel(-1);
}

void HelperProcess::Kill() {
    if (reaped_) return;
    if (zygote_)
        SignalThrough(pidfd_, SIGKILL);
    else
        ::kill(pid_, SIGKILL);
    // Collecting right after SIGKILL leaves no zombie behind and sets reaped_.
    Reap();
}

void HelperProcess::Pause(bool stop) {
    if (reaped_) return;
    const int signal = stop ? SIGSTOP : SIGCONT;
    if (zygote_)
        SignalThrough(pidfd_, signal);
    else
        ::kill(pid_, signal);
}

void HelperProcess::Stop(int graceMs) {
    // Leave lets the helper end its Run loop in order rather than as abandoned; closing the socket
    // also ends it if the message is not read.
    if (channel_.Fd() >= 0) channel_.Send({HelperOp::Leave, 0, {}, {}});
    CloseSocket();
    if (zygote_) {
        // Kill returns at once if reaped_ was already set.
        if (!reaped_ && zygote_->WaitEnd(serial_, status_, graceMs))
            reaped_ = true;
        else
            Kill();
        return;
    }
    // A direct child is polled every 5 ms: with graceMs 100 it gets about 20 checks before
    // SIGKILL.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
    while (!reaped_) {
        const pid_t done = ::waitpid(pid_, &status_, WNOHANG);
        // Any waitpid error other than EINTR, such as ECHILD for a child already collected, counts
        // as ended; status_ then keeps its earlier value.
        if (done == pid_ || (done < 0 && errno != EINTR)) {
            reaped_ = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            Kill();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

uint64_t HelperProcess::ResidentBytes() const {
    char path[64];
    // The second field of statm is resident pages: 25000 pages of 4096 bytes give 102400000 bytes.
    std::snprintf(path, sizeof path, "/proc/%d/statm", int(pid_));
    // In glibc, "e" opens the file close-on-exec.
    FILE* file = std::fopen(path, "re");
    if (!file) return 0;
    unsigned long long size = 0, resident = 0;
    const bool read = std::fscanf(file, "%llu %llu", &size, &resident) == 2;
    std::fclose(file);
    return read ? resident * uint64_t(::sysconf(_SC_PAGESIZE)) : 0;
}

uint64_t HelperProcess::CpuTicks() const {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid_));
    FILE* file = std::fopen(path, "re");
    if (!file) return 0;
    char line[1024];
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    const char* fields = read ? std::strrchr(line, ')') : nullptr;  // the name may hold anything
    unsigned long long user = 0, system = 0;
    // After the last ')' come the state, five signed and five unsigned fields, then utime and
    // stime, the 14th and 15th fields, in sysconf(_SC_CLK_TCK) units.
    if (!fields || std::sscanf(fields, ") %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user, &system) != 2) return 0;
    return user + system;
}

// A zygote helper gets up to kReportMs from the zygote. After that, its pidfd becomes readable on
// exit; without it within kReportMs, SIGKILL and one more wait follow, about 6 s at most. A direct
// child gets a blocking waitpid.
std::string HelperProcess::Reap() {
    if (!reaped_ && zygote_ && !zygote_->WaitEnd(serial_, status_, kReportMs)) {
        // The zygote has not said (it ended, or it is stopped or frozen): the helper's pidfd says
        // when it has ended, which a kill makes sure of. A run never waits without bound.
        statusKnown_ = false;
        pollfd end{pidfd_, POLLIN, 0};
        if (::poll(&end, 1, kReportMs) <= 0) {
            SignalThrough(pidfd_, SIGKILL);
            ::poll(&end, 1, kReportMs);
        }
    } else if (!reaped_ && !zygote_) {
        // Repeated only on EINTR.
        while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) { }
    }
    // Set on every path, so later calls return the stored description without waiting again.
    reaped_ = true;
    if (!statusKnown_) return "status unknown";
    // Example: a helper ended by SIGABRT gives "signal 6".
    if (WIFSIGNALED(status_)) return "signal " + std::to_string(WTERMSIG(status_));
    if (WIFEXITED(status_)) return "exit code " + std::to_string(WEXITSTATUS(status_));
    return "status " + std::to_string(status_);
}

}  // namespace quill
