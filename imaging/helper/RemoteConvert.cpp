/*
 * Carries out each image operation in a pooled helper process: every public call becomes one
 * numbered request on the helper's channel, and Call waits for the reply with that number while
 * passing progress to the monitor of its stage and watching cancellation, stalls, the per-file
 * time limit and the helper's memory. The program opens the user's files itself and passes their
 * descriptors, with temporary files beside each output, so the helper opens no path of the user's.
 * Outputs are renamed into place only after a successful write. A helper that dies, overruns or
 * announces its end is released as unhealthy, and the next call acquires another through
 * EnsureHelper.
 */
#include "RemoteConvert.h"

#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <algorithm>
#include <atomic>
#include <mutex>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "AtomicWriter.h"
#include "ErrorLog.h"
#include "ErrorReason.h"
#include "FileBytes.h"
#include "HelperPool.h"
#include "MemoryBudget.h"
#include "PassedFiles.h"
#include "Zygote.h"

namespace quill {
namespace {

using Clock = std::chrono::steady_clock;

// How often the wait for a reply looks at the monitors' cancel flags.
constexpr int kPollMs = 20;

// Atomic because SetTimeLimit may run on any thread while converters on other threads read the
// value in FileTimeLimit; a negative request is stored as 0.
std::atomic<int64_t> gTimeLimit{0};  // seconds per file; 0: the automatic limit
std::mutex gLockdownMutex;
// Shared by all converters and guarded by gLockdownMutex: EnsureHelper compares each helper's
// report with it, so the log line is written only when the text changes, and SandboxStatus returns
// it.
std::string gLockdown;  // the helpers' protections, as the last one reported them

// Opens a file of the user's as the helper may read it: read-only, never through a link in its
// last component, and only a regular file. -1 with `error` set otherwise.
int OpenSource(const std::string& path, std::string& error) {
    const std::string name = "'" + FileBytes::FileName(path) + "'";
    // O_NOFOLLOW makes the open fail with ELOOP on a symbolic link in the last component, which is
    // reported below; O_NONBLOCK keeps an open of a FIFO from waiting for a writer; O_CLOEXEC
    // keeps the descriptor out of any program this process starts.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int why = errno;
        // Each comma expression sets `error` and returns -1 in one statement.
        if (why == ELOOP) return error = name + " is a symbolic link, which is not followed", -1;
        if (why == ENAMETOOLONG)
            return error = "the path of " + name + " is longer than the system allows (" + std::to_string(PATH_MAX) + " bytes)",
                   -1;
        return error = "cannot open " + name + ": " + std::strerror(why), -1;
    }
    return fd;
}

void CopyInfo(const std::string& bytes, CImgInfo& info) {
    // A record is copied only when the reply's text is exactly the size of CImgInfo; any other
    // length, an empty text included, leaves the target as it was (for info_, the failed=1 set
    // before the call).
    if (bytes.size() == sizeof info) std::memcpy(&info, bytes.data(), sizeof info);
}

}  // namespace

RemoteConvert::RemoteConvert()
    : residentLimit_(MemoryBudget::Resident()) {
    HelperPool::Instance().ConverterCreated();
    // failed=1 makes GetImageInfo report a failed image until a read or probe reply fills the
    // record in.
    info_.failed = 1;
}

RemoteConvert::~RemoteConvert() {
    // A helper still held at destruction goes back to the pool as reusable.
    LetGo(true);
    HelperPool::Instance().ConverterReleased();
}

bool RemoteConvert::Fail(const std::string& text) {
    lastError_ = text;
    ErrorLog::Instance().Error(text);
    return false;
}

void RemoteConvert::LetGo(bool healthy) {
    // The helper is moved out, so helper_ is null afterwards and the next EnsureHelper acquires
    // one.
    if (helper_) HelperPool::Instance().Release(std::move(helper_), healthy);
}

// The thread share is sent with Begin and with each request that reads, probes, resizes, estimates
// or writes.
int64_t RemoteConvert::Share() { return int64_t(HelperPool::Instance().ThreadShare()); }

std::string RemoteConvert::SourceName() const { return "'" + FileBytes::FileName(source_) + "'"; }

bool RemoteConvert::AnyMonitorCancelled() {
    for (IMonitorProgress* monitor : monitors_)
        if (monitor && monitor->IsCancelled()) return true;
    return false;
}

// A helper for this converter: the monitors registered so far are announced to it. An idle
// helper may have died meanwhile (killed from outside): then a fresh one is tried.
std::string RemoteConvert::SandboxStatus() {
    // A temporary converter acquires a helper only so that its Begin reply records the protections
    // in gLockdown. On failure the acquisition error is returned as one line instead. The helper
    // goes back to the pool when the converter is destroyed.
    RemoteConvert converter;
    if (!converter.EnsureHelper()) return converter.lastError_ + "\n";
    std::lock_guard lock(gLockdownMutex);
    return gLockdown;
}

bool RemoteConvert::EnsureHelper() {
    if (helper_) return true;
    std::string how;
    // At most two helpers are tried. Only a helper that does not answer Begin leads to the second
    // try, since a failed Acquire returns at once.
    for (int attempt = 0; attempt < 2 && !helper_; ++attempt) {
        std::string error;
        helper_ = HelperPool::Instance().Acquire(error);
        if (!helper_) return Fail(error);
        const HelperChannel& channel = helper_->Channel();
        // calls_ numbers every request of this converter so a reply can be matched to its request;
        // the Begin reply must carry this number.
        const uint32_t begin = ++calls_;
        bool sent = channel.Send({HelperOp::Begin, begin, {int64_t(HelperPool::Instance().ThreadShare())}, {}});
        HelperMessage reply;
        // Begin is answered before anything else is asked: the helper is known to be up.
        bool answered = false;
        const Clock::time_point deadline = Clock::now() + kStallLimit;  // a stopped helper never answers
        for (pollfd fd{channel.Fd(), POLLIN, 0}; sent && !answered;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            // Each round polls only for the time left before the deadline. A timeout, a poll error
            // or a failed Receive ends the wait with answered false. Messages with another op or
            // number are read and discarded.
            if (left <= 0 || ::poll(&fd, 1, int(left)) <= 0 || !channel.Receive(reply)) break;
            answered = reply.op == HelperOp::Reply && reply.call == begin;
        }
        if (answered) {  // the diagnostic output says once what protects the helpers (and again if it changes)
            std::lock_guard lock(gLockdownMutex);
            // Text(3) of the Begin reply carries the helper's protections. Newlines become ';' so
            // the log entry stays on one line.
            if (reply.Text(3) != gLockdown) {
                gLockdown = reply.Text(3);
                std::string line = gLockdown;
                for (char& c : line) c = c == '\n' ? ';' : c;
                ErrorLog::Instance().Info("conversion helpers run locked down: " + line);
            }
        }
        if (!answered) {
            // A helper that did not answer is killed and collected, and its exit description is
            // kept for the message in case the second try fails too.
            helper_->Kill();
            how = helper_->Reap();
            helper_.reset();
        }
    }
    if (!helper_) return Fail("the conversion helper stopped as it started (" + how + ")");
    // Monitors registered before a helper existed are announced now, stage by stage. Register
    // messages are numbered, but nothing waits for their replies; Call discards those as messages
    // of another number.
    for (int stage = 0; stage < 5; ++stage)
        if (monitors_[stage]) helper_->Channel().Send({HelperOp::Register, ++calls_, {stage, 1}, {}});
    return true;
}

bool RemoteConvert::Call(HelperMessage request, const char* verb, CImgInfo* probe) {
    if (!EnsureHelper()) return false;
    // The request gets the next number; replies and progress carrying another number are ignored
    // in the loop below.
    request.call = ++calls_;
    const HelperChannel& channel = helper_->Channel();
    if (!channel.Send(request)) {
        // A failed send means the helper is gone: it is killed, collected and released as
        // unhealthy, so the next call starts a fresh one.
        helper_->Kill();
        const std::string how = helper_->Reap();
        LetGo(false);
        return Fail("the image library stopped before " + std::string(verb) + " " + SourceName() + " (" + how + ")");
    }
    Clock::time_point cancelDeadline{}, nextCheck{};
    bool cancelSent = false;
    // lastSign_ and lastCpu_ start the stall watch afresh for each call.
    lastSign_ = Clock::now();
    lastCpu_ = helper_->CpuTicks();
    for (;;) {
        pollfd fd{channel.Fd(), POLLIN, 0};
        // The 20 ms poll bounds how long the loop goes without checking cancellation and limits.
        const int ready = ::poll(&fd, 1, kPollMs);
        HelperMessage message;
        if (ready > 0 && (fd.revents & POLLIN) && channel.TryReceive(message)) {
            lastSign_ = Clock::now();
            if (message.call == request.call && message.op == HelperOp::Reply) return Answered(message, verb, probe);
            if (message.call == request.call && message.op == HelperOp::Progress) {
                const int stage = int(message.Int(0));
                // Stages outside 0 to 4, or stages without a monitor, are dropped.
                if (stage >= 0 && stage < 5 && monitors_[stage])
                    monitors_[stage]->OnProgress(message.Text(0).c_str(), int(message.Int(1)), int(message.Int(2)));
            }
        } else if (ready > 0 && (fd.revents & (POLLHUP | POLLERR | POLLIN))) {  // the end of the stream: it died
            helper_->Kill();  // collects it; a helper that only sent nonsense ends here too
            const std::string how = helper_->Reap();
            LetGo(false);
            // A helper that dies after a cancellation was sent is reported as cancelled, not as a
            // crash.
            if (cancelSent) return Fail(std::string("cancelled while ") + verb + " " + SourceName());
            return Fail("the image library stopped while " + std::string(verb) + " " + SourceName() + " (" + how + ")");
        }
        // Between messages too: a stream of progress must not hide a cancellation or an overrun.
        const Clock::time_point now = Clock::now();
        // The checks run at most once per kPollMs, however many messages arrive.
        if (now < nextCheck) continue;
        nextCheck = now + std::chrono::milliseconds(kPollMs);
        if (!cancelSent && AnyMonitorCancelled()) {
            // Cancel carries number 0 and names the running call in its first integer. It is sent
            // once, and the kCancelGrace of 800 ms starts counting.
            channel.Send({HelperOp::Cancel, 0, {int64_t(request.call)}, {}});
            cancelSent = true;
            cancelDeadline = now + kCancelGrace;
        }
        // A helper still running 800 ms after the cancellation is killed and released as
        // unhealthy.
        if (cancelSent && now >= cancelDeadline) {
            helper_->Kill();
            LetGo(false);
            return Fail(std::string("cancelled while ") + verb + " " + SourceName());
        }
        // The overrun's text becomes the failure message, and the helper is killed rather than
        // waited on.
        if (const std::string why = Overrun(verb); !why.empty()) {
            helper_->Kill();
            LetGo(false);
            return Fail(why);
        }
    }
}

bool RemoteConvert::Answered(const HelperMessage& reply, const char* verb, CImgInfo* probe) {
    // Reply layout: Int(0) is success, Int(1) means the helper ends after this answer, and Int(2)
    // is the byte estimate (a negative one is read as 0). Text(0) is the error text, Text(1) the
    // image record and Text(2) the probe record.
    const bool ok = reply.Int(0) != 0;
    answeredBytes_ = uint64_t(std::max<int64_t>(reply.Int(2), 0));
    lastError_ = reply.Text(0);
    CopyInfo(reply.Text(1), info_);
    if (probe) CopyInfo(reply.Text(2), *probe);
    // The helper is collected and released as unhealthy, and its error text gets a prefix: the
    // verb 'probing' gives 'cannot probe', every other verb 'cannot convert'.
    if (reply.Int(1)) {  // the helper ends after this answer
        lastError_ =
            "cannot " + std::string(std::strcmp(verb, "probing") == 0 ? "probe " : "convert ") + SourceName() + ": " + lastError_;
        helper_->Reap();
        LetGo(false);
    }
    // Errors the helper reported are logged here, because Fail is not used for them; a failure
    // with empty text is not logged.
    if (!ok && !lastError_.empty()) ErrorLog::Instance().Error(lastError_);
    return ok;
}

std::chrono::seconds RemoteConvert::FileTimeLimit() const {
    if (const auto fixed = std::chrono::seconds(gTimeLimit.load()); fixed.count() > 0) return fixed;
    // Example: a 4000×3000 image read and written unchanged gives 24,000,000 pixels, or 24
    // megapixels, so the limit is 120 s + 24 × 3 s = 192 s. One pixel more rounds up to 25 and 195
    // s. Before any read both counts are 0, and the limit is the base 120 s.
    const uint64_t megapixels = (pixelsRead_ + pixelsWritten_ + 999999) / 1000000;
    return kBaseTimeLimit + std::chrono::duration_cast<std::chrono::seconds>(kTimePerMegapixel * megapixels);
}

void RemoteConvert::SetTimeLimit(std::chrono::seconds limit) { gTimeLimit = std::max<int64_t>(0, limit.count()); }

std::string RemoteConvert::Overrun(const char* verb) {
    const Clock::time_point now = Clock::now();
    // A stall is no message for more than kStallLimit. If the helper's processor time has not
    // grown since the last sign, it is stopped. If it has grown, the growth counts as a sign and
    // the watch restarts from now.
    if (now - lastSign_ > kStallLimit) {
        const uint64_t cpu = helper_->CpuTicks();
        if (cpu <= lastCpu_)
            return SourceName() + " showed no progress for " + std::to_string(kStallLimit.count()) + " s while " + verb +
                "; it was stopped";
        lastCpu_ = cpu;  // at work inside a library that reports nothing
        lastSign_ = now;
    }
    // The limit runs from fileStart_, which ReadImage or ProbeImage set, so it covers all calls
    // for one file, not only this one. The hint about a longer limit appears only while the
    // automatic limit applies.
    if (const auto limit = FileTimeLimit(); now - fileStart_ > limit)
        return SourceName() + " took longer than " + std::to_string(limit.count()) + " s while " + verb + "; it was stopped" +
            (gTimeLimit.load() > 0 ? "" : " (a longer time limit lets it through)");
    const uint64_t resident = helper_->ResidentBytes();
    // The budget read at construction is the limit. The hint about a larger budget appears only
    // when no budget was chosen.
    if (resident > residentLimit_)
        return SourceName() + " needed more than the " + MemoryBudget::Describe(residentLimit_) +
            " of memory a conversion may use while " + verb + " (" + MemoryBudget::Describe(resident) +
            " in use); it was stopped" + (MemoryBudget::Chosen() ? "" : " (a larger memory budget lets it through)");
    return {};
}

void RemoteConvert::RegisterMonitor(int stage, IMonitorProgress* monitor) {
    if (stage < 0 || stage >= 5) return;
    monitors_[stage] = monitor;
    // With a helper running, the change is announced at once, with flag 0 when a monitor is
    // removed; otherwise EnsureHelper announces it later.
    if (helper_) helper_->Channel().Send({HelperOp::Register, ++calls_, {stage, monitor ? 1 : 0}, {}});
}

bool RemoteConvert::ReadImage(const char* path) {
    // Each read starts a new file: the clock for FileTimeLimit, the record and the pixel counts
    // are reset first.
    source_ = path ? path : "";
    fileStart_ = Clock::now();
    info_ = {};
    info_.failed = 1;
    pixelsRead_ = pixelsWritten_ = 0;
    // The source descriptor must reach the helper before the Read request that uses it.
    if (!PassSource("reading")) return false;
    const bool ok = Call({HelperOp::Read, 0, {Share()}, {source_}}, "reading");
    // Both counts take the read image's size from the reply's record, so FileTimeLimit grows for
    // the calls that follow; a read that left the record empty gives 0.
    pixelsRead_ = pixelsWritten_ = uint64_t(info_.width) * info_.height;
    return ok;
}

bool RemoteConvert::ProbeImage(CImgInfo* info, const char* path, int, int) {
    if (!info) return Fail("no record given to probe into");
    // The caller's record is cleared and marked failed first, so a failed probe leaves failed=1; a
    // successful reply fills it through Text(2). The two trailing ints are unused.
    std::memset(info, 0, sizeof *info);
    info->failed = 1;
    source_ = path ? path : "";
    fileStart_ = Clock::now();
    if (!PassSource("probing")) return false;
    return Call({HelperOp::Probe, 0, {Share()}, {source_}}, "probing", info);
}

bool RemoteConvert::PostReadStep() { return Call({HelperOp::PostRead, 0, {}, {}}, "turning upright"); }

bool RemoteConvert::SetFormat(const char* formatName) {
    // format_ is kept for PassOutputs, which decides on the MPC companion, and for the error
    // reason.
    format_ = formatName ? formatName : "";
    return Call({HelperOp::SetFormat, 0, {}, {formatName ? formatName : ""}}, "preparing");
}

bool RemoteConvert::SetQuality(int quality, const char* formatName, int extra) {
    return Call({HelperOp::Quality, 0, {quality, extra}, {formatName ? formatName : ""}}, "preparing");
}

bool RemoteConvert::Resize(uint32_t width, uint32_t height) {
    // Recorded before the call, so a resize that runs long already counts toward the new time
    // limit.
    pixelsWritten_ = uint64_t(width) * height;
    return Call({HelperOp::Resize, 0, {width, height, Share()}, {}}, "resizing");
}

bool RemoteConvert::SetDensity(double dpi, int unit) {
    char text[40];
    // %.17g writes enough digits for the helper to read back the same double.
    std::snprintf(text, sizeof text, "%.17g", dpi);
    return Call({HelperOp::Density, 0, {unit}, {text}}, "preparing");
}

bool RemoteConvert::SetMetadataMode(int mode) { return Call({HelperOp::Metadata, 0, {mode}, {}}, "preparing"); }

bool RemoteConvert::SetWatermark(const WatermarkStyle& style) {
    // The mark's image is opened here like a source and passed beside it: the helper opens no path.
    if (style.text.empty() && !style.imagePath.empty()) {
        // Only an image mark with no text opens a file. The helper receives it as a companion
        // under its path, and the same path goes in the Watermark request.
        std::string error;
        const int fd = OpenSource(style.imagePath, error);
        if (fd < 0) return Fail("cannot read the watermark image: " + error);
        if (!PassFile(style.imagePath, fd, int(PassedFiles::Role::Companion))) return false;
    }
    return Call({HelperOp::Watermark,
                 0,
                 {style.position, style.marginPct, style.opacityPct, style.sizePct},
                 {style.text, style.imagePath}},
                "preparing");
}

bool RemoteConvert::EstimateBytes(uint64_t& bytes) {
    const bool ok = Call({HelperOp::Estimate, 0, {Share()}, {}}, "measuring");
    // On failure the estimate is 0, not the previous reply's.
    bytes = ok ? answeredBytes_ : 0;
    return ok;
}

bool RemoteConvert::WriteImage(const char* path) {
    const std::string target = path ? path : "";
    std::vector<std::string> temps;
    // An empty target passes no outputs and sets no guards; the Write request then carries an
    // empty path.
    if (!target.empty() && !PassOutputs(target, temps)) return false;
    // Should this program die mid-write, the zygote removes what the helper may not.
    const std::shared_ptr<Zygote> zygote = helper_ ? helper_->ZygoteOf() : nullptr;
    const auto guard = [&](bool on) {
        if (!zygote || target.empty()) return;
        // The target is registered as a reservation and each temporary as temporary; guard(false)
        // sets both to Forget once the write is over.
        zygote->Guard(target, on ? ScratchKind::Reservation : ScratchKind::Forget);
        for (const std::string& temp : temps) zygote->Guard(temp, on ? ScratchKind::Temporary : ScratchKind::Forget);
    };
    guard(true);
    bool ok = Call({HelperOp::Write, 0, {Share()}, {target}}, "converting");
    // Commit renames the temporaries into place, and only after the helper reported success.
    if (ok && !temps.empty()) ok = CommitOutputs(target, temps);
    for (const std::string& temp : temps) ::unlink(temp.c_str());  // left only when the write failed
    guard(false);
    // helper_ is null once the helper was stopped (LetGo moved it out), so files it made beside
    // the target are removed by their name pattern.
    if (!ok && !helper_ && !target.empty()) RemoveTemporaries(target);  // a stopped helper's own, if any
    return ok;
}

bool RemoteConvert::PassFile(const std::string& path, int fd, int role, const std::string& temp) {
    // EnsureHelper comes first so that a helper exists to receive the descriptor. The request
    // carries the final path and, for outputs, the temporary path.
    const bool sent = EnsureHelper() && helper_->Channel().SendWithFd({HelperOp::File, ++calls_, {role}, {path, temp}}, fd);
    ::close(fd);
    // The descriptor is closed whether or not it was sent, so ownership passes to this method from
    // every caller. Fail returns false, which makes the expression true only when the file was
    // sent.
    return sent || Fail("cannot pass " + SourceName() + " to the conversion helper");
}

bool RemoteConvert::PassSource(const char* verb) {
    std::string error;
    const int fd = OpenSource(source_, error);
    if (fd < 0) return Fail(error);
    if (!PassFile(source_, fd, int(PassedFiles::Role::Source))) return false;
    // The extension comparison here is exact.
    if (FileBytes::Extension(source_) != "mpc") return true;
    // An MPC image's pixels are in a companion file beside it, opened the same way.
    const std::string cache = PassedFiles::Companion(source_, "cache");
    const int companion = OpenSource(cache, error);
    if (companion < 0) return Fail("cannot read " + SourceName() + ": its pixel cache: " + error);
    struct stat st { };
    // The cache's type is checked on the open descriptor, so the file checked is the file passed.
    if (::fstat(companion, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(companion);
        return Fail("cannot read " + SourceName() + ": its pixel cache '" + FileBytes::FileName(cache) +
                    "' is not a regular file");
    }
    return PassFile(cache, companion, int(PassedFiles::Role::Companion));
}

bool RemoteConvert::PassOutputs(const std::string& target, std::vector<std::string>& temps) {
    // The target comes first and the MPC cache second; CommitOutputs relies on that order in
    // temps.
    std::vector<std::string> names{target};
    const std::string format = format_.empty() ? FileBytes::Extension(target) : format_;
    // The format set by SetFormat decides, or else the target's extension, compared without regard
    // to case.
    if (strcasecmp(format.c_str(), "mpc") == 0) names.push_back(PassedFiles::Companion(target, "cache"));
    for (const std::string& name : names) {
        std::string error;
        // Each output gets its own temporary beside the target, so the rename into place stays
        // within one folder.
        const std::string temp = AtomicWriter::TempBeside(target, "", error);
        const int fd = temp.empty() ? -1 : ::open(temp.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        // A temporary is recorded even when it cannot be opened, so the cleanup below removes it.
        if (!temp.empty()) temps.push_back(temp);
        if (fd < 0) {
            for (const std::string& made : temps) ::unlink(made.c_str());
            temps.clear();
            return Fail("cannot write '" + FileBytes::FileName(target) +
                        "': " + (error.empty() ? std::string("cannot open its temporary file: ") + std::strerror(errno) : error));
        }
        if (!PassFile(name, fd, int(PassedFiles::Role::Output), temp)) return false;
    }
    return true;
}

// As the writer would have done itself: a companion is added only under a name nobody has taken.
bool RemoteConvert::CommitOutputs(const std::string& target, const std::vector<std::string>& temps) {
    std::string error;
    const std::string cache = PassedFiles::Companion(target, "cache");
    // The companion goes first, through CommitNew, and the target is committed only after that
    // succeeded (or when there is no companion), so no target appears without its cache. Example:
    // with two temps and a cache name already taken, CommitNew fails and the target is left
    // uncommitted.
    const bool companion = temps.size() > 1 && AtomicWriter::CommitNew(temps[1], cache, error);
    const bool ok = (temps.size() == 1 || companion) && AtomicWriter::Commit(temps[0], target, error);
    // If the target cannot be committed, the cache just placed is removed again.
    if (!ok && companion) ::unlink(cache.c_str());
    return ok || Fail("cannot write '" + FileBytes::FileName(target) + "': " + error);
}

// The temporary files a writer makes beside its target (".name.XXXXXX" and the same with a
// suffix, see AtomicWriter): a helper killed while writing leaves them behind.
void RemoteConvert::RemoveTemporaries(const std::string& target) {
    namespace fs = std::filesystem;
    const fs::path path(target);
    // Example: for target 'd/photo.png' the prefix is '.photo.png.'. '.photo.png.Ab3xYz' and
    // '.photo.png.Ab3xYz.part' both have six characters after it, up to the next dot or the end,
    // and are removed; '.photo.png.ab' is not.
    const std::string prefix = "." + path.filename().string() + ".";
    std::error_code ec;
    // Errors go into ec, so a missing folder or a failed removal ends quietly.
    for (const auto& entry : fs::directory_iterator(path.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        const size_t dot = name.find('.', prefix.size());
        // random is the length from the end of the prefix to the next dot, or to the end of the
        // name.
        const size_t random = (dot == std::string::npos ? name.size() : dot) - prefix.size();
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 && random == 6 &&
            entry.is_regular_file(ec))
            fs::remove(entry.path(), ec);
    }
}

CImgInfo* RemoteConvert::GetImageInfo() { return &info_; }

// The pointer stays valid until lastError_ next changes.
const char* RemoteConvert::GetLastErrorText() { return lastError_.c_str(); }

const char* RemoteConvert::GetLastErrorReason() {
    // The extension and the format are upper-cased before ErrorReason::Of. The result is kept in
    // lastReason_ so the returned pointer outlives this call.
    std::string source = FileBytes::Extension(source_);
    for (char& c : source) c = char(std::toupper(static_cast<unsigned char>(c)));
    std::string output = format_;
    for (char& c : output) c = char(std::toupper(static_cast<unsigned char>(c)));
    lastReason_ = ErrorReason::Of(lastError_, source, output);
    return lastReason_.c_str();
}

}  // namespace quill
