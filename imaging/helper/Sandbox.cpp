/*
 * Confines a forked helper process in three independent steps: no new privileges; a Landlock
 * ruleset that limits file access to the helper's folder, a few read-only system paths and any
 * extra paths given; and a seccomp allow-list of system calls. LockDown applies them to a
 * conversion helper, which may make threads but no processes. LockDownRunner adds execution of the
 * converter program and the calls that start processes. A step that cannot be set up is recorded
 * in Status.problems while the others still apply, and Describe turns the Status into the lines
 * reported to the program.
 */
#include "Sandbox.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace quill {
namespace {

// Rights of later ABIs than this system's headers know.
constexpr uint64_t kTruncate = 1ull << 14;                         // ABI 3
// These are bit values of the kernel's Landlock ABI, defined here so the code builds against older
// headers. They are used only when LandlockAbi reports an ABI that has them.
constexpr uint64_t kIoctlDev = 1ull << 15;                         // ABI 5
constexpr uint64_t kBindTcp = 1ull << 0, kConnectTcp = 1ull << 1;  // ABI 4, network

// Laid out as the kernel's ruleset attribute. The size passed to landlock_create_ruleset decides
// whether handledNet is read.
struct RulesetAttr {
    uint64_t handledFs;
    uint64_t handledNet;  // passed only to kernels that know it
};

// The kernel's path-beneath attribute is packed, so this copy is too, with the same field order.
struct PathBeneath {
    uint64_t allowed;
    int32_t parent;
} __attribute__((packed));

uint64_t HandledFs(int abi) {
    // All bits up to and including MAKE_SYM: the thirteen file rights of ABI 1.
    uint64_t rights = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1;  // ABI 1
    if (abi >= 2) rights |= LANDLOCK_ACCESS_FS_REFER;
    // A right is handled only when the running kernel's ABI knows it, since a ruleset naming an
    // unknown right is refused.
    if (abi >= 3) rights |= kTruncate;
    if (abi >= 5) rights |= kIoctlDev;
    return rights;
}

constexpr uint64_t kRead = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;

// What a locked-down helper may still reach besides its own folder, and why.
struct Allowance {
    const char* path;
    uint64_t rights;
    const char* why;
};
// These rights let libraries keep working after the lock-down. A path this system lacks makes
// AddRule fail, and RestrictFiles goes on without it.
const Allowance kSystem[] = {
    {"/usr", kRead, "libraries and coder modules loaded on demand, fonts, colour profiles"},
    {"/etc/ld.so.cache", LANDLOCK_ACCESS_FS_READ_FILE, "the loader's index, for libraries loaded on demand"},
    {"/etc/fonts", kRead, "fontconfig's settings, read when text is first laid out"},
    {"/etc/ImageMagick-6", kRead, "ImageMagick's settings, read on first use"},
    {"/var/cache/fontconfig", kRead, "fontconfig's cache of the system fonts"},
    {"/proc/self", kRead, "this process's own maps and status"},
    {"/sys/devices/system/cpu", kRead, "the number of processors, read by thread pools"},
    {"/dev/null", LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_WRITE_FILE, "libraries discard output there"},
    {"/dev/urandom", LANDLOCK_ACCESS_FS_READ_FILE, "random numbers for libraries without getrandom"},
};

bool AddRule(int ruleset, const std::string& path, uint64_t rights, uint64_t handled) {
    // O_PATH opens the path without reading it, which is all a path-beneath rule needs.
    const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) return false;
    // Rights the ruleset does not handle are dropped, since a rule may only allow handled rights.
    PathBeneath rule{rights & handled, fd};
    // A file takes only the rights of files.
    const bool ok = ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) == 0 ||
        (rule.allowed &= LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_READ_FILE | kTruncate,
         ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) == 0);
    ::close(fd);
    return ok;
}

struct Rule {
    std::string path;
    uint64_t rights;
};

std::vector<Rule> SystemRules(const std::string& scratch) {
    // The helper's folder comes first, with every handled right except execution; RestrictFiles
    // treats the first rule as the one that must hold.
    std::vector<Rule> rules{{scratch, ~uint64_t(LANDLOCK_ACCESS_FS_EXECUTE)}};
    for (const Allowance& allowance : kSystem) rules.push_back({allowance.path, allowance.rights});
    return rules;
}

bool RestrictFiles(int abi, const std::vector<Rule>& rules, bool& net, std::string& problem) {
    const uint64_t handled = HandledFs(abi);
    // From ABI 4 on, network rights are handled, and since no rule allows them, TCP bind and
    // connect are denied.
    RulesetAttr attr{handled, abi >= 4 ? kBindTcp | kConnectTcp : 0};
    // Older kernels receive only the size of the file field, so they never see handledNet.
    const size_t size = abi >= 4 ? sizeof attr : sizeof attr.handledFs;
    const int ruleset = int(::syscall(SYS_landlock_create_ruleset, &attr, size, 0));
    if (ruleset < 0) return problem = std::string("Landlock: ") + std::strerror(errno), false;
    // The first rule, the helper's own folder, is the one that must hold; the others are
    // left out where this system lacks the path.
    bool ok = AddRule(ruleset, rules.front().path, rules.front().rights, handled);
    if (!ok) problem = "Landlock: the folder '" + rules.front().path + "' cannot be opened";
    for (size_t i = 1; i < rules.size(); ++i) AddRule(ruleset, rules[i].path, rules[i].rights, handled);
    // If the folder's rule failed, restrict_self is not called and Landlock does not restrict the
    // process; the reason recorded is the folder's.
    ok = ok && ::syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
    // Reached with an empty problem only when the folder's rule succeeded, so errno is that of
    // restrict_self.
    if (!ok && problem.empty()) problem = std::string("Landlock: ") + std::strerror(errno);
    ::close(ruleset);
    // net is reported true only when the rules took effect on a kernel that handles TCP.
    net = ok && abi >= 4;
    return ok;
}

// The calls conversions make. Everything else fails with EPERM; file access is further held by
// Landlock, where the kernel has it.
const char* const kAllowed[] = {
    // memory, threads, time, signals
    "brk",
    "mmap",
    "munmap",
    "mremap",
    "mprotect",
    "madvise",
    "mlock",
    "munlock",
    "msync",
    "mincore",
    "membarrier",
    "futex",
    "futex_waitv",
    "set_robust_list",
    "get_robust_list",
    "rseq",
    "set_tid_address",
    "arch_prctl",
    "gettid",
    "sched_yield",
    "sched_getaffinity",
    "sched_setaffinity",
    "sched_getparam",
    "sched_getscheduler",
    "sched_get_priority_max",
    "sched_get_priority_min",
    "getpriority",
    "setpriority",
    "get_mempolicy",
    "set_mempolicy",
    "mbind",
    "getcpu",
    "clock_gettime",
    "clock_getres",
    "clock_nanosleep",
    "gettimeofday",
    "time",
    "nanosleep",
    "rt_sigaction",
    "rt_sigprocmask",
    "rt_sigreturn",
    "rt_sigsuspend",
    "rt_sigtimedwait",
    "sigaltstack",
    "restart_syscall",
    "pause",
    "alarm",
    "setitimer",
    "getitimer",
    "exit",
    "exit_group",
    "wait4",
    "waitid",
    "getpid",
    "getppid",
    "getuid",
    "geteuid",
    "getgid",
    "getegid",
    "getresuid",
    "getresgid",
    "getgroups",
    "capget",
    "uname",
    "sysinfo",
    "getrusage",
    "times",
    "getrlimit",
    "setrlimit",
    "prlimit64",
    "prctl",
    "getrandom",
    "umask",
    "seccomp",
    // files (opened only where Landlock lets them)
    "read",
    "write",
    "readv",
    "writev",
    "pread64",
    "pwrite64",
    "preadv",
    "pwritev",
    "preadv2",
    "pwritev2",
    "lseek",
    "close",
    "close_range",
    "dup",
    "dup2",
    "dup3",
    "fcntl",
    "ioctl",
    "flock",
    "fsync",
    "fdatasync",
    "sync_file_range",
    "ftruncate",
    "fallocate",
    "fadvise64",
    "readahead",
    "sendfile",
    "copy_file_range",
    "splice",
    "tee",
    "stat",
    "fstat",
    "lstat",
    "newfstatat",
    "statx",
    "statfs",
    "fstatfs",
    "access",
    "faccessat",
    "faccessat2",
    "open",
    "openat",
    "openat2",
    "creat",
    "getdents",
    "getdents64",
    "mkdir",
    "mkdirat",
    "rmdir",
    "unlink",
    "unlinkat",
    "rename",
    "renameat",
    "renameat2",
    "readlink",
    "readlinkat",
    "getcwd",
    "chdir",
    "fchdir",
    "fchmod",
    "utimensat",
    "fgetxattr",
    "getxattr",
    "lgetxattr",
    "flistxattr",
    "memfd_create",
    "pipe",
    "pipe2",
    "eventfd2",
    "poll",
    "ppoll",
    "select",
    "pselect6",
    "epoll_create1",
    "epoll_ctl",
    "epoll_wait",
    "epoll_pwait",
    "timerfd_create",
    "timerfd_settime",
    "timerfd_gettime",
    "signalfd4",
    // the channel to the program (already connected: no new connection can be made)
    "sendmsg",
    "recvmsg",
    "sendto",
    "recvfrom",
    "sendmmsg",
    "recvmmsg",
    "shutdown",
    "getsockopt",
    "setsockopt",
    "getsockname",
    "getpeername",
};

// `processes`: the program runner, which starts the converter (and nothing else: Landlock lets
// it execute only that program).
bool FilterCalls(bool processes, std::string& problem) {
    // Calls the rules below do not allow fail with EPERM instead of ending the process.
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (!filter) return problem = "seccomp: cannot make a filter", false;
    // TSYNC applies the filter to every thread of the process, not only the caller.
    int rc = seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1);
    for (const char* name : kAllowed) {
        const int call = seccomp_syscall_resolve_name(name);
        // Names this architecture lacks are skipped. rc keeps the first error, and once it is set
        // no further rule is added.
        if (call != __NR_SCMP_ERROR) rc = rc ? rc : seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0);
    }
    if (processes) {
        // The runner may start processes with no argument checks; what it can execute is limited
        // by Landlock's execute rights.
        for (const char* name : {"clone", "fork", "vfork", "execve", "setpgid", "kill"})
            rc = rc ? rc : seccomp_rule_add(filter, SCMP_ACT_ALLOW, seccomp_syscall_resolve_name(name), 0);
        rc = rc ? rc : seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0);
        rc = rc ? rc : seccomp_load(filter);
        seccomp_release(filter);
        if (rc != 0) problem = std::string("seccomp: ") + std::strerror(-rc);
        return rc == 0;
    }
    // The pid is taken while the filter is built, in the process being confined.
    const auto self = scmp_datum_t(::getpid());
    // Threads, not processes; clone3 is answered "not there", so that the C library falls back to clone.
    rc = rc
        ? rc
        : seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(clone), 1, SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD));
    // clone3 keeps its flags in a structure in memory, which a seccomp filter cannot inspect, so
    // it is refused and the flag check above applies instead.
    rc = rc ? rc : seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0);
    // Signals to this process only (abort, and handlers passing a signal on).
    rc = rc ? rc : seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(kill), 1, SCMP_A0(SCMP_CMP_EQ, self));
    rc = rc ? rc : seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(tgkill), 1, SCMP_A0(SCMP_CMP_EQ, self));
    // Local socket pairs only: no socket that could reach a network or another program.
    rc = rc ? rc : seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(socketpair), 1, SCMP_A0(SCMP_CMP_EQ, AF_UNIX));
    rc = rc ? rc : seccomp_load(filter);
    seccomp_release(filter);
    if (rc != 0) problem = std::string("seccomp: ") + std::strerror(-rc);
    return rc == 0;
}

}  // namespace

int Sandbox::LandlockAbi() {
    // With the VERSION flag and no attribute, the call returns the highest ABI the kernel
    // supports; a kernel without Landlock gives -1, which is read as 0.
    const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return abi > 0 ? int(abi) : 0;
}

static Sandbox::Status Confine(const std::vector<Rule>& rules, bool processes) {
    Sandbox::Status status;
    std::string problem;
    // no_new_privs comes first: without it, an unprivileged process can install neither the
    // Landlock restriction nor the seccomp filter.
    status.noNewPrivs = ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
    if (!status.noNewPrivs) status.problems += std::string("no new privileges: ") + std::strerror(errno) + "; ";
    if (const int abi = Sandbox::LandlockAbi(); abi == 0)
        status.problems += "Landlock: the kernel does not offer it; ";
    else if (RestrictFiles(abi, rules, status.landlockNet, problem))
        status.landlockAbi = abi;
    else
        status.problems += problem + "; ";
    problem.clear();
    status.seccomp = FilterCalls(processes, problem);
    if (!status.seccomp) status.problems += problem + "; ";
    // Every problem was appended with '; ', so the last separator is cut. Example: 'A; B; '
    // becomes 'A; B'.
    if (!status.problems.empty()) status.problems.resize(status.problems.size() - 2);
    return status;
}

Sandbox::Status Sandbox::LockDown(const std::string& scratch, const std::string& errorLog, const std::string& moduleDir) {
    std::vector<Rule> rules = SystemRules(scratch);
    if (!moduleDir.empty()) rules.push_back({moduleDir, kRead});  // our policy file
    if (!errorLog.empty()) {                                      // diagnostics are appended to the program's log
        // The log is created before the lock-down, because the rule below grants only writing to
        // the existing file, not creating it in its folder. Mode 0600 applies only when the file
        // is created.
        const int log = ::open(errorLog.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (log >= 0) ::close(log);
        rules.push_back({errorLog, LANDLOCK_ACCESS_FS_WRITE_FILE});
    }
    return Confine(rules, false);
}

void Sandbox::LockDownRunner(const std::string& scratch, const std::string& program) {
    std::vector<Rule> rules = SystemRules(scratch);
    // The program, and the loader and libraries it starts with.
    for (const char* folder : {"/usr/lib", "/usr/lib64"}) rules.push_back({folder, kRead | LANDLOCK_ACCESS_FS_EXECUTE});
    rules.push_back({program, LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_EXECUTE});
    // The Status is not kept: the runner goes on with whatever protections took hold.
    Confine(rules, true);
}

std::string Sandbox::Status::Describe() const {
    std::string text;
    text += std::string("no new privileges: ") + (noNewPrivs ? "on" : "off") + "\n";
    // The Landlock line names the ABI only when a restriction took effect, and adds 'no TCP' when
    // network rights were handled.
    text += landlockAbi ? "Landlock (ABI " + std::to_string(landlockAbi) +
            "): on, files only in the helper's own folder and the files the program passes" + (landlockNet ? ", no TCP" : "") +
            "\n"
                        : std::string("Landlock: off\n");
    text += std::string("seccomp: ") + (seccomp ? "on, no network sockets, programs, tracing or new processes" : "off") + "\n";
    if (!problems.empty()) text += "not set up: " + problems + "\n";
    return text;
}

}  // namespace quill
