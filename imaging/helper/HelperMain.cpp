// quill-imaging-helper: does the converting work of one converter of the imaging module in a
// process of its own, so that a file that crashes a library or exhausts memory costs only
// that file. Started by the module with the socket to speak over as fd 3.
// With --zygote it starts ImageMagick once and then forks each helper the module asks for on
// fd 3 (ZygoteServer); the children carry on below as ordinary helpers.
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <magick/MagickCore.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "HelperServer.h"
#include "MagickSession.h"
#include "MemoryBudget.h"
#include "ModulePath.h"
#include "PassedFiles.h"
#include "ProgramRunner.h"
#include "Sandbox.h"
#include "ScratchFiles.h"
#ifdef QUILL_SANDBOX_PROBE
#include "SandboxProbe.h"
#endif
#include "ZygoteServer.h"

namespace {

// Address space beyond the pixel budget: code, thread stacks, and above all ImageMagick's colour
// reduction, which reserves an 8 GiB table it touches only sparsely. The limit is the kernel's
// backstop against a runaway decoder; resident memory is held to MemoryBudget::Resident() by the
// program, which watches the helper (RemoteConvert).
constexpr uint64_t kAddressSlack = 12ull << 30;

std::string Option(int argc, char** argv, const char* name) {
    const size_t length = std::strlen(name);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], name, length) == 0 && argv[i][length] == '=') return argv[i] + length + 1;
    return {};
}

// The budget binds ImageMagick's disk cache and the whole address space; the part of it held in
// memory binds ImageMagick's caches in memory (images larger than it go to the disk cache).
void ApplyBudget(uint64_t budget, bool chosen) {
    quill::MemoryBudget::Set(budget, chosen);
    budget = quill::MemoryBudget::Bytes();
    quill::MagickSession::BindCachesToBudget();
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // (A sanitizer's shadow memory reserves terabytes of address space: not under a sanitizer.)
    rlimit limit{budget + kAddressSlack, budget + kAddressSlack};
    setrlimit(RLIMIT_AS, &limit);
#endif
}

// Everything this helper writes goes to its own folder; then nothing else is reachable.
std::string LockDown(const std::string& scratch, const std::string& errorLog) {
    quill::PassedFiles::SetScratch(scratch);
    ExceptionInfo* exception = AcquireExceptionInfo();
    SetImageRegistry(StringRegistryType, "temporary-path", scratch.c_str(), exception);
    DestroyExceptionInfo(exception);
    setenv("TMPDIR", scratch.c_str(), 1);
    quill::ProgramRunner::Start(scratch);  // before the lock-down, which forbids new processes
    // Only to measure what the lock-down costs (bench/isolation-cost.sh --lockdown).
    if (const char* off = std::getenv("NORVALE_HELPER_LOCKDOWN"); off && std::strcmp(off, "0") == 0)
        return "lock-down: off (NORVALE_HELPER_LOCKDOWN=0)\n";
    const quill::Sandbox::Status status = quill::Sandbox::LockDown(scratch, errorLog, quill::ModuleDirectory());
#ifdef QUILL_SANDBOX_PROBE
    quill::SandboxProbe::Arm();
#endif
    return status.Describe();
}

}  // namespace

int main(int argc, char** argv) {
    if (Option(argc, argv, "--fd") != "3") return 2;
    // When the program dies mid-write, the output it reserved and our temporaries go with us; a
    // parent that died before this line has already killed us with the signal set at our start.
    quill::ScratchFiles::RemoveOnSignal(SIGTERM);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // A Ctrl-C in the terminal reaches the whole process group: the program decides what stops.
    signal(SIGINT, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
    mallopt(M_ARENA_MAX, 2);  // each arena reserves address space the budget would pay for
    quill::MagickSession::Start(Option(argc, argv, "--program-dir"), Option(argc, argv, "--temp-dir"),
                                Option(argc, argv, "--error-log"));
    quill::ZygoteServer::Child child{3, std::strtoull(Option(argc, argv, "--budget").c_str(), nullptr, 10),
                                     Option(argc, argv, "--budget-chosen") == "1", Option(argc, argv, "--scratch")};
    bool zygote = false;
    for (int i = 1; i < argc; ++i) zygote = zygote || std::strcmp(argv[i], "--zygote") == 0;
    if (zygote && !quill::ZygoteServer(3).Run(child)) return 0;
    ApplyBudget(child.budget, child.budgetChosen);
    if (child.scratch.empty()) return 2;  // never runs without its own folder
    const std::string lockdown = LockDown(child.scratch, Option(argc, argv, "--error-log"));
    quill::HelperServer server(child.fd, lockdown);
    const int code = server.Run();
    // A forked helper whose program is gone ends with its zygote, by SIGTERM, as the program's
    // own helpers do: not by itself first, which would race the chain of parent-death signals.
    if (zygote && server.Abandoned())
        for (;;) pause();
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    if (zygote) {
        // Running every library's tear-down would fault in pages of code the fork never touched
        // (most of a forked helper's cost): remove our temporary files and go.
        AsynchronousResourceComponentTerminus();
        _exit(code);
    }
#endif
    MagickCoreTerminus();  // removes this process's temporary files
    return code;
}
