/*
 * Lets a helper run the EMF converter program through a runner process. Start forks the runner
 * from the helper, keeps one end of a socket pair and gives EmfDecoder a callback that sends each
 * run there with AskRunner. The runner locks itself down with Sandbox, then Serve answers each Run
 * request whose paths lie in the helper's scratch folder. While waiting, AskRunner turns the
 * helper's progress checks into a Cancel, which CancelWatch in the runner passes on to
 * EmfDecoder::Run.
 */
#include "ProgramRunner.h"

#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "EmfDecoder.h"
#include "HelperChannel.h"
#include "Sandbox.h"

namespace quill {
namespace {

// Arguments the converter takes: "-i IN -o OUT", both in the helper's own folder.
bool Acceptable(const std::vector<std::string>& args, const std::string& program, const std::string& scratch) {
    // With scratch /tmp/quill-helper-4321-ab, /tmp/quill-helper-4321-ab/in.emf passes, while
    // /tmp/quill-helper-4321-abc/x fails, since the character after the folder must be '/'.
    const auto inside = [&](const std::string& path) {
        return path.compare(0, scratch.size() + 1, scratch + "/") == 0 && path.find("/../") == std::string::npos;
    };
    return args.size() == 5 && args[0] == program && args[1] == "-i" && inside(args[2]) && args[3] == "-o" && inside(args[4]);
}

// The helper's side: one request, then progress and cancellation while it runs.
bool AskRunner(const HelperChannel& channel, const std::vector<std::string>& args, const std::string& log,
               std::chrono::milliseconds timeLimit, CodecProgress* progress, EmfDecoder::Outcome& outcome) {
    std::vector<std::string> texts = args;
    texts.push_back(log);
    // The log path rides as the last text and the time limit as Int(0); a failed send reports
    // ECHILD.
    if (!channel.Send({HelperOp::Run, 0, {timeLimit.count()}, texts})) return errno = ECHILD, false;
    const auto start = std::chrono::steady_clock::now();
    bool cancelSent = false;
    for (;;) {
        pollfd fd{channel.Fd(), POLLIN, 0};
        // The reply is awaited in 10 ms steps with no deadline here; the time limit goes to the
        // runner.
        if (::poll(&fd, 1, 10) > 0) {
            HelperMessage reply;
            if (!channel.Receive(reply) || reply.op != HelperOp::Reply) return errno = ECHILD, false;
            // Int(0) says whether the program started, Int(2) carries the runner's errno.
            if (!reply.Int(0)) return errno = int(reply.Int(2)), false;
            outcome.status = int(reply.Int(1));
            outcome.stopped = reply.Text(0);
            return true;
        }
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        // Elapsed against the limit is reported as progress; a refusal sends one Cancel, then the
        // wait for the reply goes on.
        if (!cancelSent && progress && !progress->Report("Load/Convert", elapsed.count(), timeLimit.count())) {
            channel.Send({HelperOp::Cancel, 0, {}, {}});
            cancelSent = true;
        }
    }
}

// Progress for the runner's wait: a cancellation from the helper stops the program.
class CancelWatch : public CodecProgress {
public:
    explicit CancelWatch(const HelperChannel& channel)
        : channel_(channel) { }
    bool Report(const char*, int64_t, int64_t) override {
        HelperMessage message;
        while (!cancelled_ && channel_.TryReceive(message)) cancelled_ = message.op == HelperOp::Cancel;
        return !cancelled_;
    }

private:
    const HelperChannel& channel_;
    bool cancelled_ = false;
};

}  // namespace

bool ProgramRunner::Start(const std::string& scratch) {
    const std::string program = EmfDecoder::DefaultProgram();
    if (program.empty()) return false;  // nothing to run: the decoder says the converter is missing
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) return false;
    // Taken before fork so the child can tell whether its parent is still this helper.
    const pid_t helper = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // ends as its helper does (ScratchFiles' handler)
        // The helper died before prctl took effect.
        if (::getppid() != helper) ::_exit(0);
        // Nothing of the helper's: not its channel to the program, not its files.
        if (::dup2(fds[1], 3) != 3) ::_exit(1);
        ::close_range(4, ~0u, 0);
        Serve(3, program, scratch);
        for (;;) ::pause();  // its helper has gone: the parent-death signal ends this process too
    }
    ::close(fds[1]);
    // The lambda holds its own copy of the channel, so fds[0] stays open for as long as EmfDecoder
    // keeps the runner.
    const HelperChannel channel(fds[0]);
    EmfDecoder::SetRunner([channel](const std::vector<std::string>& args, const std::string& log,
                                    std::chrono::milliseconds timeLimit, CodecProgress* progress, EmfDecoder::Outcome& outcome) {
        return AskRunner(channel, args, log, timeLimit, progress, outcome);
    });
    return true;
}

void ProgramRunner::Serve(int fd, const std::string& program, const std::string& scratch) {
    // Locked down before any request is read.
    Sandbox::LockDownRunner(scratch, program);
    const HelperChannel channel(fd);
    HelperMessage request;
    while (channel.Receive(request)) {
        // Other ops and requests without a log get no reply.
        if (request.op != HelperOp::Run || request.texts.size() < 2) continue;
        const std::string log = request.texts.back();
        request.texts.pop_back();
        EmfDecoder::Outcome outcome;
        bool started = false;
        int error = EPERM;
        // Arguments and log must both lie in the scratch folder; anything else is answered as not
        // started with EPERM.
        if (Acceptable(request.texts, program, scratch) && log.compare(0, scratch.size() + 1, scratch + "/") == 0) {
            CancelWatch watch(channel);
            started = EmfDecoder::Run(request.texts, log, std::chrono::milliseconds(request.Int(0)), &watch, outcome);
            // errno is taken right after Run, before anything else can change it.
            error = errno;
        }
        // The ints follow AskRunner's reading; a failed send means the helper is gone, and the
        // loop ends.
        if (!channel.Send({HelperOp::Reply, request.call, {started, outcome.status, error}, {outcome.stopped}})) break;
    }
}

}  // namespace quill
