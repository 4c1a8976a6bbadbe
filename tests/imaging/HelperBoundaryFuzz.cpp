// Fuzzes both sides of the helper boundary with a seeded random generator, so that a run can be
// repeated exactly:
//  - the helper side: a helper process fed requests with odd numbers and texts, requests for
//    damaged files, and packets that are not messages at all;
//  - the program side: converters of the module driven through random call sequences over
//    damaged copies of images our own writers made.
// A helper that ends through a sanitizer report (exit code 86, set below) or a signal other than
// the ones a library may raise on a hostile file is a finding; so is any report in this process.
//
//   helper_boundary_fuzz [--rounds N] [--seed S] [--dir FOLDER]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "HelperChannel.h"
#include "QuillImageConvert.h"
#include "TestImages.h"

namespace fs = std::filesystem;
using quill::HelperChannel;
using quill::HelperMessage;
using quill::HelperOp;

namespace {

constexpr int kSanitizerExit = 86;
constexpr int kAnswerSeconds = 90;  // more than a helper may go without progress (30 s)

struct Options {
    long rounds = 300;
    unsigned seed = 1;
    fs::path dir;
};

class Fuzzer {
public:
    Fuzzer(const Options& options, const fs::path& bin)
        : options_(options)
        , random_(options.seed)
        , bin_(bin) { }

    int Run() {
        MakeSeeds();
        for (long round = 0; round < options_.rounds; ++round) {
            if (round % 2 == 0)
                HelperRound(round);
            else
                ModuleRound(round);
        }
        StopHelper();
        std::printf("helper_boundary_fuzz: seed %u, %ld rounds: %ld requests, %ld raw packets, %ld module calls, "
                    "%ld helper restarts, %ld library signals, %ld findings\n",
                    options_.seed, options_.rounds, requests_, packets_, moduleCalls_, restarts_, librarySignals_, findings_);
        return findings_ == 0 ? 0 : 1;
    }

private:
    // Images of several formats, written by the module from one PAM, to damage copies of.
    void MakeSeeds() {
        const std::string pam = quill::test::WritePam(options_.dir / "seed.pam", 40, 30, true, false);
        seeds_.push_back(pam);
        for (const char* format : {"PNG", "JPG", "GIF", "TIF", "WEBP", "BMP", "BPG", "FLIF", "PSD", "TGA", "XCF"}) {
            IImgConvert* c = CrceateImgConvert();
            const std::string out = (options_.dir / (std::string("seed.") + format)).string();
            if (c->ReadImage(pam.c_str()) && c->SetFormat(format) && c->WriteImage(out.c_str())) seeds_.push_back(out);
            ReleaseImgConvert(c);
        }
        const std::string svg = (options_.dir / "seed.svg").string();
        std::ofstream(svg) << "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='20'><filter id='f'>"
                              "<feGaussianBlur stdDeviation='2'/></filter><rect width='9' height='9' filter='url(#f)'/></svg>";
        seeds_.push_back(svg);
    }

    // A damaged copy of a seed: flipped bytes, a cut, a repeated piece or a changed number.
    std::string Damaged() {
        const std::string& seed = seeds_[Pick(seeds_.size())];
        std::string bytes = quill::test::ReadAll(seed);
        const int edits = 1 + int(Pick(8));
        for (int i = 0; i < edits && !bytes.empty(); ++i) {
            const size_t at = Pick(bytes.size());
            switch (Pick(4)) {
            case 0:
                bytes[at] = char(random_());
                break;
            case 1:
                bytes.resize(at);
                break;
            case 2:
                bytes.insert(at, bytes.substr(Pick(bytes.size()), 1 + Pick(64)));
                break;
            default:
                bytes[at] = char(Pick(2) ? 0xFF : 0x7F);
                break;
            }
        }
        const std::string name = "damaged-" + std::to_string(++files_) + fs::path(seed).extension().string();
        std::ofstream(options_.dir / name, std::ios::binary) << bytes;
        return (options_.dir / name).string();
    }

    std::string OutputPath(const std::string& format) {
        return (options_.dir / "out" / ("o" + std::to_string(++files_) + "." + format)).string();
    }

    int64_t Number() {
        static const int64_t kInteresting[] = {0,
                                               1,
                                               2,
                                               -1,
                                               3,
                                               4,
                                               5,
                                               7,
                                               100,
                                               255,
                                               256,
                                               65535,
                                               65536,
                                               1 << 20,
                                               INT32_MAX,
                                               INT32_MIN,
                                               int64_t(UINT32_MAX),
                                               INT64_MAX,
                                               INT64_MIN};
        return Pick(4) ? kInteresting[Pick(std::size(kInteresting))] : int64_t(uint64_t(random_()) << Pick(40));
    }

    std::string Text() {
        static const char* kFormats[] = {"PNG", "JPG", "WEBP", "MPC", "XCF", "PNG8", "AVIF", "JXL", "PDF", "", "??"};
        switch (Pick(8)) {
        case 0:
            return kFormats[Pick(std::size(kFormats))];
        case 1:
            return Damaged();
        case 2:
            return seeds_[Pick(seeds_.size())];
        case 3:
            return OutputPath(kFormats[Pick(4)]);
        case 4:
            return std::string(1 + Pick(5000), char('a' + Pick(26)));
        case 5:
            return (options_.dir / "missing.png").string();
        case 6:
            return Pick(2) ? "nan" : "1e308";
        default:
            return options_.dir.string();
        }
    }

    size_t Pick(size_t n) { return n ? size_t(random_() % n) : 0; }

    // Helper side ---------------------------------------------------------------------------

    void StartHelper() {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
        const std::string program = (bin_ / "quill-imaging-helper").string();
        std::vector<std::string> args{program,
                                      "--fd=3",
                                      "--program-dir=" + bin_.string(),
                                      "--temp-dir=" + (options_.dir / "helper-temp").string(),
                                      "--error-log=" + (options_.dir / "Errorlog.txt").string(),
                                      "--budget=" + std::to_string(256ull << 20)};
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], 3);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        fd_ = fds[0];
        ++restarts_;
    }

    void StopHelper() {
        if (pid_ <= 0) return;
        ::close(fd_);
        Reap(0);
    }

    // Waits for the helper to end and judges how it ended.
    void Reap(int flags) {
        int status = 0;
        if (::waitpid(pid_, &status, flags) != pid_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            Finding("the helper did not end after its socket failed");
        } else if (WIFEXITED(status) && WEXITSTATUS(status) == kSanitizerExit) {
            Finding("the helper ended with a sanitizer report");
        } else if (WIFSIGNALED(status)) {
            const int signal = WTERMSIG(status);
            // Libraries abort on some hostile files, and the budget may end a helper: that is
            // what the isolation is for. A segmentation fault is ours to look at.
            if (signal == SIGABRT || signal == SIGKILL || signal == SIGXCPU)
                ++librarySignals_;
            else
                Finding("the helper ended with signal " + std::to_string(signal));
        }
        ::close(fd_);
        pid_ = -1;
    }

    void HelperRound(long round) {
        if (pid_ <= 0) StartHelper();
        std::string packet;
        bool answered = false;
        const uint32_t call = uint32_t(round + 1);
        if (Pick(4) == 0) {
            packet = RawPacket(call);
            ++packets_;
        } else {
            HelperMessage request;
            request.op = Pick(10) ? HelperOp(1 + Pick(12)) : HelperOp(random_());
            request.call = call;
            for (size_t i = 0, n = Pick(5); i < n; ++i) request.ints.push_back(Number());
            for (size_t i = 0, n = Pick(4); i < n; ++i) request.texts.push_back(Text());
            packet = HelperChannel::Encode(request);
            answered = request.op >= HelperOp::Begin && request.op <= HelperOp::Metadata && request.op != HelperOp::Register &&
                request.op != HelperOp::Cancel;
            ++requests_;
        }
        current_ = packet;
        if (::send(fd_, packet.data(), packet.size(), MSG_NOSIGNAL) < 0) {
            Reap(0);
            return;
        }
        if (!answered) {
            // A packet that is not a message ends the helper; anything else is waited for by
            // the next request.
            return;
        }
        HelperChannel channel(fd_);
        pollfd wait{fd_, POLLIN, 0};
        for (;;) {
            if (::poll(&wait, 1, kAnswerSeconds * 1000) <= 0) {
                Finding("no answer within " + std::to_string(kAnswerSeconds) + " s");
                ::kill(pid_, SIGKILL);
                Reap(0);
                return;
            }
            HelperMessage message;
            if (!channel.Receive(message)) {
                Reap(0);
                return;
            }
            if (message.op == HelperOp::Reply && message.call == call) {
                if (message.Int(1)) Reap(0);  // the helper said it leaves
                return;
            }
        }
    }

    // Bytes that are not a well-formed message: noise, or a message cut short or with a count
    // that claims more than follows.
    std::string RawPacket(uint32_t call) {
        HelperMessage message{HelperOp::Read, call, {1}, {seeds_[0]}};
        std::string bytes = HelperChannel::Encode(message);
        switch (Pick(3)) {
        case 0: {
            std::string noise(Pick(200), '\0');
            for (char& c : noise) c = char(random_());
            return noise;
        }
        case 1:
            return bytes.substr(0, Pick(bytes.size()));
        default:
            bytes[5 + Pick(2) * 9] = char(0xFF);  // the ints or the texts count
            return bytes;
        }
    }

    // Program side --------------------------------------------------------------------------

    void ModuleRound(long) {
        IImgConvert* c = CrceateImgConvert();
        const std::string source = Pick(3) ? Damaged() : seeds_[Pick(seeds_.size())];
        static const char* kFormats[] = {"PNG", "JPG", "WEBP", "GIF", "TIF", "BMP", "BPG", "FLIF", "MPC", "PDF", "ICO"};
        const std::string format = kFormats[Pick(std::size(kFormats))];
        for (size_t i = 0, n = 1 + Pick(8); i < n; ++i) {
            ++moduleCalls_;
            switch (Pick(8)) {
            case 0: {
                CImgInfo info{};
                c->ProbeImage(&info, source.c_str(), 0, 0);
                break;
            }
            case 1:
                c->ReadImage(source.c_str());
                break;
            case 2:
                c->PostReadStep();
                break;
            case 3:
                c->SetFormat(Pick(5) ? format.c_str() : Text().c_str());
                break;
            case 4:
                c->Resize(uint32_t(Number()), uint32_t(Number()));
                break;
            case 5:
                c->SetQuality(int(Number()), format.c_str(), int(Number()));
                break;
            case 6:
                c->SetDensity(double(Number()) / double(1 + Pick(7)), int(Pick(3)));
                break;
            default:
                c->WriteImage(OutputPath(format).c_str());
                break;
            }
            if (!c->GetLastErrorText()) Finding("a converter returned no error text");
        }
        ReleaseImgConvert(c);
    }

    void Finding(const std::string& what) {
        ++findings_;
        const fs::path saved = options_.dir / ("finding-" + std::to_string(findings_) + ".bin");
        std::ofstream(saved, std::ios::binary) << current_;
        std::fprintf(stderr, "FINDING %ld: %s (last packet saved in %s)\n", findings_, what.c_str(), saved.c_str());
    }

    Options options_;
    std::mt19937_64 random_;
    fs::path bin_;
    std::vector<std::string> seeds_;
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string current_;
    long files_ = 0, requests_ = 0, packets_ = 0, moduleCalls_ = 0, restarts_ = 0, librarySignals_ = 0, findings_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--rounds")
            options.rounds = std::atol(argv[i + 1]);
        else if (name == "--seed")
            options.seed = unsigned(std::strtoul(argv[i + 1], nullptr, 10));
        else if (name == "--dir")
            options.dir = argv[i + 1];
    }
    if (options.dir.empty()) options.dir = quill::test::FreshDir("helper-fuzz");
    fs::create_directories(options.dir / "out");
    fs::create_directories(options.dir / "helper-temp");
    // A sanitizer report in a helper ends it with a code of its own, which tells it from a crash.
    // (appended: the later of two settings wins, and the caller's others stay).
    for (const auto& [name, extra] : {std::pair{"ASAN_OPTIONS", "exitcode=86:detect_leaks=0:abort_on_error=0"},
                                      std::pair{"UBSAN_OPTIONS", "halt_on_error=1:exitcode=86:print_stacktrace=1"}}) {
        const char* given = std::getenv(name);
        ::setenv(name, (given && *given ? std::string(given) + ":" + extra : std::string(extra)).c_str(), 1);
    }
    ::signal(SIGPIPE, SIG_IGN);
    const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
    if (!OnInitMagick(bin.c_str(), (options.dir / "module-image").c_str(), (options.dir / "Errorlog.txt").c_str())) {
        std::fprintf(stderr, "helper_boundary_fuzz: the imaging module did not start\n");
        return 2;
    }
    QuillSetMemoryBudget(256ull << 20, true);
    const int code = Fuzzer(options, bin).Run();
    OnOverMagick();
    return code;
}
