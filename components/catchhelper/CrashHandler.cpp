#include "CrashHandler.h"

#include "SignalSafeText.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace catchhelper {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kDoneFd = 3;  // where the reporter finds the pipe telling "the upload is over"

// Prepared at installation; only read by the handler.
char g_reporter[4096];
char g_sysName[256];
std::atomic<bool> g_installed{false};
std::terminate_handler g_previousTerminate = nullptr;

// Written by the one thread that handles the crash.
std::atomic<pid_t> g_handlingThread{0};
std::atomic<pid_t> g_terminatingThread{0};
char g_description[160];
char g_exceptionLine[512];

pid_t CurrentThread()
{
    return static_cast<pid_t>(syscall(SYS_gettid));
}

const char* SignalName(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

bool HasFaultAddress(int signal)
{
    return signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL;
}

void Describe(int signal, const siginfo_t* info, pid_t thread)
{
    FixedText description(g_description, sizeof g_description);
    description.append("Norvale crashed: ").append(SignalName(signal));
    if (g_terminatingThread.load() == thread)
        description.append(" (std::terminate)");
    description.append(" in thread ").appendDecimal(static_cast<uint64_t>(thread));

    // Only a fault the kernel raised has an address; a sent signal carries the sender there.
    const uint64_t address = info && info->si_code > 0 && HasFaultAddress(signal)
        ? static_cast<uint64_t>(reinterpret_cast<uintptr_t>(info->si_addr))
        : 0;
    FixedText line(g_exceptionLine, sizeof g_exceptionLine);
    FormatExceptionLine(line, static_cast<uint32_t>(signal), info ? static_cast<uint32_t>(info->si_code) : 0, g_sysName,
                        address, 0);
}

// In the child between fork and exec: async-signal-safe calls only.
[[noreturn]] void ExecReporter(int doneWrite)
{
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (doneWrite >= 0) {
        if (doneWrite == kDoneFd)
            fcntl(kDoneFd, F_SETFD, 0);
        else
            dup2(doneWrite, kDoneFd);  // dup2 clears close-on-exec
    }
    // The reporter inherits nothing of the crashed process's open files but the standard ones.
    close_range(kDoneFd + 1, ~0U, 0);
    const char* argv[] = {g_reporter,    "--description", g_description,
                          "--exception", g_exceptionLine, doneWrite >= 0 ? "--done-fd" : nullptr,
                          "3",           nullptr};
    execve(g_reporter, const_cast<char* const*>(argv), environ);
    _exit(127);
}

int64_t NowMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Until the reporter ends or tells that its upload is over (it may then go on showing its
// message box on its own), at most the time limit; a reporter still busy then is killed.
void WaitForReporter(pid_t reporter, int doneRead)
{
    if (doneRead >= 0)
        fcntl(doneRead, F_SETFL, O_NONBLOCK);
    const int64_t deadline = NowMilliseconds() + kReporterTimeLimitSeconds * 1000;
    for (;;) {
        int status = 0;
        const pid_t ended = waitpid(reporter, &status, WNOHANG);
        if (ended == reporter || (ended < 0 && errno != EINTR))
            return;
        char byte = 0;
        if (doneRead >= 0 && read(doneRead, &byte, 1) == 1)
            return;
        if (NowMilliseconds() >= deadline) {
            kill(reporter, SIGKILL);
            waitpid(reporter, &status, 0);
            return;
        }
        const timespec pause{0, 20 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

void StartReporter()
{
    if (g_reporter[0] == '\0')
        return;
    int done[2] = {-1, -1};
    if (pipe2(done, O_CLOEXEC) != 0)
        done[0] = done[1] = -1;
    // _Fork runs no fork handlers: nothing of the crashed process's state is touched.
    const pid_t reporter = _Fork();
    if (reporter == 0)
        ExecReporter(done[1]);
    if (done[1] >= 0)
        close(done[1]);
    if (reporter > 0)
        WaitForReporter(reporter, done[0]);
    if (done[0] >= 0)
        close(done[0]);
}

// Lets the process end the way it would have without us: default action, signal raised again.
void EndWithSignal(int signal)
{
    struct sigaction action { };
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    raise(signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
}

void OnCrash(int signal, siginfo_t* info, void*)
{
    const int savedErrno = errno;
    const pid_t thread = CurrentThread();
    pid_t expected = 0;
    if (!g_handlingThread.compare_exchange_strong(expected, thread)) {
        if (expected == thread) {  // a crash inside our own handling: give up at once
            EndWithSignal(signal);
            return;
        }
        // Another thread is reporting and will end the process; this one waits for that.
        for (;;)
            pause();
    }
    Describe(signal, info, thread);
    StartReporter();
    EndWithSignal(signal);
    errno = savedErrno;
}

void OnTerminate()
{
    pid_t expected = 0;
    g_terminatingThread.compare_exchange_strong(expected, CurrentThread());
    // The standard handler names the uncaught exception on stderr, then aborts.
    if (g_previousTerminate)
        g_previousTerminate();
    std::abort();
}

void CopyText(char* target, size_t size, const char* text)
{
    FixedText(target, size).append(text);
}

}  // namespace

bool GiveThreadAlternateStack()
{
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
        return true;
    // Enough for the handler, which formats into static buffers and forks.
    const size_t size = 64 * 1024;
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return false;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = size;
    if (sigaltstack(&stack, nullptr) != 0) {
        munmap(memory, size);
        return false;
    }
    return true;  // kept for the thread's life: the handler may need it at any moment
}

bool InstallCrashHandlers(const char* reporterPath, const char* sysName)
{
    GiveThreadAlternateStack();
    if (g_installed.exchange(true))
        return true;
    CopyText(g_reporter, sizeof g_reporter, reporterPath);
    CopyText(g_sysName, sizeof g_sysName, sysName);

    bool ok = true;
    for (int signal : kSignals) {
        struct sigaction action { };
        action.sa_sigaction = OnCrash;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ok = sigaction(signal, &action, nullptr) == 0 && ok;
    }
    g_previousTerminate = std::set_terminate(OnTerminate);
    return ok;
}

}  // namespace catchhelper
