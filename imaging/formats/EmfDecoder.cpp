/*
 * Renders EMF files by running an external converter that writes SVG in a child process, then
 * rasterising that SVG with SvgDecoder. ReadBounds takes the picture size from the header's bounds
 * rectangle; Probe uses it directly and Decode uses it as a check first. Decode inserts a default
 * viewport record, and Convert writes the result into a fresh temporary folder. Convert then runs
 * the converter through gRunner or Run under a time limit and with progress, checks the exit
 * status and the output size, and reads the SVG back. The folder is removed afterwards, and so are
 * folders left behind by killed processes.
 */
#include "EmfDecoder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "ByteReader.h"

namespace quill {
namespace {
namespace fs = std::filesystem;

// When set through SetRunner, Convert calls this instead of Run.
EmfDecoder::Runner gRunner;  // set in a locked-down helper

constexpr uint32_t kEmrHeader = 1;
constexpr uint32_t kEmfSignature = 0x464D4520;  // " EMF"
constexpr int64_t kMaxSide = 1 << 20;

// The first record must be EMR_HEADER with the signature at byte 40, and the header size must be a
// multiple of 4 that lies within the file. The bounds are four signed 32-bit values from byte 8;
// the size is right minus left, e.g. bounds 10,20 to 110,70 give 100 x 50.
bool ReadBounds(const uint8_t* data, size_t size, ProbeResult& out, std::string& error) {
    if (size < 88 || ByteReader::Le32(data) != kEmrHeader || ByteReader::Le32(data + 40) != kEmfSignature) {
        error = "not an EMF file: no EMR_HEADER record with the ' EMF' signature";
        return false;
    }
    const uint32_t headerSize = ByteReader::Le32(data + 4);
    if (headerSize < 88 || headerSize > size || headerSize % 4 != 0) {
        error = "EMF header size " + std::to_string(headerSize) + " is invalid for a " + std::to_string(size) + "-byte file";
        return false;
    }
    // Widened to 64 bits so that differences between extreme int32 values cannot overflow.
    const int64_t left = int32_t(ByteReader::Le32(data + 8)), top = int32_t(ByteReader::Le32(data + 12));
    const int64_t right = int32_t(ByteReader::Le32(data + 16)), bottom = int32_t(ByteReader::Le32(data + 20));
    const int64_t w = right - left, h = bottom - top;
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) {
        error = "EMF bounds (" + std::to_string(left) + "," + std::to_string(top) + ")-(" + std::to_string(right) + "," +
            std::to_string(bottom) + ") give no usable size";
        return false;
    }
    out.width = uint32_t(w);
    out.height = uint32_t(h);
    return true;
}

// Folders of processes that were killed before they could remove them: named
// "quill-emf-PID-XXXXXX", they go once no process PID runs.
void RemoveStaleFolders(const fs::path& parent) {
    std::error_code ec;
    // Errors go to ec instead of being thrown, so a parent folder that cannot be read just ends
    // the scan.
    for (const auto& entry : fs::directory_iterator(parent, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("quill-emf-", 0) != 0 || !entry.is_directory(ec) || entry.is_symlink(ec)) continue;
        // The PID follows the 10-character prefix; strtol stops at the dash after it.
        const long pid = std::strtol(name.c_str() + 10, nullptr, 10);
        struct stat st { };
        // Only real directories owned by the current user are candidates.
        if (pid <= 0 || ::lstat(entry.path().c_str(), &st) != 0 || st.st_uid != ::getuid()) continue;
        // Signal 0 only tests whether the process exists; only ESRCH, meaning no such process,
        // removes the folder, and other errors leave it.
        if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH) fs::remove_all(entry.path(), ec);
    }
}

// A private folder (mode 0700) for the converter's input and output, removed on destruction.
class TempFolder {
public:
    // Falls back to /tmp when no temporary directory is found; path_ stays empty when mkdtemp
    // fails, which Convert checks.
    TempFolder() {
        std::error_code ec;
        fs::path parent = fs::temp_directory_path(ec);
        if (ec) parent = "/tmp";
        RemoveStaleFolders(parent);
        std::string pattern = (parent / ("quill-emf-" + std::to_string(::getpid()) + "-XXXXXX")).string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// A name containing a slash is used as given. Otherwise each PATH entry is tried in order, an
// empty entry meaning the current directory, and the first executable match wins; an empty result
// means not found.
std::string ResolveProgram(const std::string& program) {
    if (program.find('/') != std::string::npos) return program;
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const fs::path candidate = fs::path(dir.empty() ? "." : dir) / program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return {};
}

bool WriteFile(const fs::path& path, const uint8_t* data, size_t size) {
    std::ofstream f(path, std::ios::binary);
    // A failed open or write leaves the stream failed, which the return value reports.
    f.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    return bool(f);
}

// Starts the program in its own process group with resource limits; stdout and stderr go to
// `log`. Only async-signal-safe calls happen between fork and exec.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args, const fs::path& log, uint64_t maxFileBytes) {
    // argv points into args, and both it and logPath are built before fork, so the child only
    // makes system calls.
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string logPath = log.string();
    const pid_t pid = fork();
    // The parent gets the child's PID, or -1 on failure; only the child goes on past this line.
    if (pid != 0) return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the process that waits for it
    // A process group of its own lets Run kill the converter and any children it starts together.
    setpgid(0, 0);
    // A write beyond maxFileBytes raises SIGXFSZ in the child, which Convert reports as output
    // that is too large.
    const rlimit fileLimit{maxFileBytes, maxFileBytes};
    setrlimit(RLIMIT_FSIZE, &fileLimit);
    const rlimit memLimit{EmfDecoder::kMaxConverterMemory, EmfDecoder::kMaxConverterMemory};
    setrlimit(RLIMIT_AS, &memLimit);
    const int out = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = open("/dev/null", O_RDONLY);
    if (out >= 0) dup2(out, 1), dup2(out, 2);
    if (in >= 0) dup2(in, 0);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails; _exit skips the parent's atexit handlers and the flushing of
    // its streams.
    _exit(127);
}

// Returns up to the last max bytes of the log with trailing line breaks removed; a missing file
// gives an empty string.
std::string Tail(const fs::path& path, size_t max) {
    std::ifstream f(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (text.size() > max) text = text.substr(text.size() - max);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// GDI starts every drawing with a 1:1 viewport extent, but Debian's converter starts with none
// and draws everything of a file that sets only a window extent (Enterprise Architect does) at
// the origin. An explicit EMR_SETVIEWPORTEXTEX(1, 1) after the header restores GDI's default;
// later records of the file still override it. The header's byte and record counts follow.
std::string WithDefaultViewport(const uint8_t* data, size_t size) {
    // The inserted record is 16 bytes: type, size, then the x and y extents, each a little-endian
    // 32-bit word.
    constexpr uint32_t kEmrSetViewportExtEx = 11, kRecordSize = 16;
    auto le32 = [](uint32_t v) {
        std::string bytes(4, '\0');
        for (int b = 0; b < 4; ++b) bytes[b] = char(uint8_t(v >> (8 * b)));
        return bytes;
    };
    std::string emf(reinterpret_cast<const char*>(data), size);
    // Inserted right after the header, whose size is at byte 4; ReadBounds has checked that this
    // size lies within the file.
    emf.insert(ByteReader::Le32(data + 4), le32(kEmrSetViewportExtEx) + le32(kRecordSize) + le32(1) + le32(1));
    // Updates the total byte count at byte 48 and the record count at byte 52 for the added
    // record.
    emf.replace(48, 4, le32(uint32_t(emf.size())));
    emf.replace(52, 4, le32(ByteReader::Le32(data + 52) + 1));
    return emf;
}

// Checks every fourth byte as alpha; an image with no bytes counts as transparent.
bool AllTransparent(const PixelBuffer& image) {
    for (size_t i = 3; i < image.data.size(); i += 4)
        if (image.data[i] != 0) return false;
    return true;
}

}  // namespace

void EmfDecoder::SetRunner(Runner runner) { gRunner = std::move(runner); }

// Resolves the program of a default-constructed decoder, which is the program Convert runs unless
// changed.
std::string EmfDecoder::DefaultProgram() { return ResolveProgram(EmfDecoder().program_); }

// Returns false only when fork fails; otherwise the status and the stopped text in outcome tell
// how the process ended. It polls every 10 ms without blocking.
bool EmfDecoder::Run(const std::vector<std::string>& args, const std::string& log, std::chrono::milliseconds timeLimit,
                     CodecProgress* progress, Outcome& outcome) {
    const pid_t pid = Spawn(args.front(), args, log, kMaxSvgBytes);
    if (pid < 0) return false;
    const auto start = std::chrono::steady_clock::now();
    int& status = outcome.status;
    std::string& stopped = outcome.stopped;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        // Ends the loop once the child is reaped, or when waitpid fails for a reason other than an
        // interrupting signal.
        if (done == pid || (done < 0 && errno != EINTR)) break;
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        // The time limit and a cancel both set stopped; when both happen in the same pass,
        // "cancelled" wins because it is assigned last.
        if (elapsed >= timeLimit) stopped = "stopped after the time limit of " + std::to_string(timeLimit.count()) + " ms";
        if (progress && !progress->Report("Load/Convert", elapsed.count(), timeLimit.count())) stopped = "cancelled";
        if (!stopped.empty()) {
            kill(-pid, SIGKILL);  // the whole process group, should the program have children
            // Reaps the killed child so that it does not remain a zombie, and records its final
            // status.
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool EmfDecoder::Probe(const uint8_t* data, size_t size, ProbeResult& out, std::string& error) {
    return ReadBounds(data, size, out, error);
}

// Checks run in this order: stopped (a cancel or the time limit), death by a signal, where SIGXFSZ
// means too much output, a nonzero exit with up to 300 bytes of the log appended, and finally
// whether the SVG exists and its size.
bool EmfDecoder::Convert(const uint8_t* data, size_t size, std::string& svg, CodecProgress* progress, std::string& error) {
    const std::string program = ResolveProgram(program_);
    if (program.empty()) {
        error = "EMF converter '" + program_ + "' not found (install the emf2svg package)";
        return false;
    }
    TempFolder temp;
    if (temp.Path().empty()) {
        error = std::string("cannot create a temporary folder for the EMF converter: ") + std::strerror(errno);
        return false;
    }
    const fs::path input = temp.Path() / "in.emf", output = temp.Path() / "out.svg", log = temp.Path() / "log.txt";
    if (!WriteFile(input, data, size)) {
        error = "cannot write the EMF to " + input.string();
        return false;
    }
    Outcome outcome;
    const std::vector<std::string> args{program, "-i", input.string(), "-o", output.string()};
    // With Run, false means fork failed, and errno still gives its reason.
    if (!(gRunner ? gRunner : Run)(args, log.string(), timeLimit_, progress, outcome)) {
        error = std::string("cannot start the EMF converter: ") + std::strerror(errno);
        return false;
    }
    const int status = outcome.status;
    const std::string& stopped = outcome.stopped;
    if (stopped == "cancelled") return error = stopped, false;
    if (!stopped.empty()) return error = "EMF converter " + stopped, false;
    if (WIFSIGNALED(status)) {
        const bool tooLarge = WTERMSIG(status) == SIGXFSZ;
        error = tooLarge ? "EMF converter output exceeded " + std::to_string(kMaxSvgBytes) + " bytes"
                         : "EMF converter crashed (signal " + std::to_string(WTERMSIG(status)) + ")";
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        error = "EMF conversion failed (exit code " + std::to_string(code) + ")";
        const std::string detail = Tail(log, 300);
        if (!detail.empty()) error += ": " + detail;
        return false;
    }
    std::error_code ec;
    // An SVG that is missing, empty or larger than kMaxSvgBytes is refused before it is read.
    const auto svgSize = fs::file_size(output, ec);
    if (ec || svgSize == 0 || svgSize > kMaxSvgBytes) {
        error = "EMF converter produced no usable SVG (" + std::to_string(ec ? 0 : svgSize) + " bytes)";
        return false;
    }
    std::ifstream f(output, std::ios::binary);
    svg.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

bool EmfDecoder::Decode(const uint8_t* data, size_t size, PixelBuffer& out, CodecProgress* progress, const DecodeLimits& limits,
                        std::string& error) {
    // Cleared first so that a notice from an earlier file never carries over.
    notice_.clear();
    ProbeResult bounds;
    if (!ReadBounds(data, size, bounds, error)) return false;
    // Checked after ReadBounds, so a malformed file reports its header problem rather than its
    // size.
    if (size > kMaxEmfBytes) return error = "EMF of " + std::to_string(size) + " bytes exceeds the size limit", false;
    const std::string emf = WithDefaultViewport(data, size);
    std::string svg;
    if (!Convert(reinterpret_cast<const uint8_t*>(emf.data()), emf.size(), svg, progress, error)) return false;
    SvgDecoder rasteriser;
    // The bounds serve only as a check; the output's size and the limits are handled by
    // SvgDecoder.
    if (!rasteriser.Decode(reinterpret_cast<const uint8_t*>(svg.data()), svg.size(), out, progress, limits, error)) {
        error = "EMF: " + error;
        return false;
    }
    // A fully transparent result still counts as success; only notice_ flags it.
    if (AllTransparent(out)) notice_ = "EMF converted to an empty picture (the converter renders no EMF+ records)";
    return true;
}

}  // namespace quill
