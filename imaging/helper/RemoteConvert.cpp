#include "RemoteConvert.h"

#include <poll.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "ErrorLog.h"
#include "ErrorReason.h"
#include "FileBytes.h"
#include "HelperPool.h"
#include "MemoryBudget.h"

namespace quill {
namespace {

using Clock = std::chrono::steady_clock;

// How often the wait for a reply looks at the monitors' cancel flags.
constexpr int kPollMs = 20;

void CopyInfo(const std::string& bytes, CImgInfo& info) {
    if (bytes.size() == sizeof info) std::memcpy(&info, bytes.data(), sizeof info);
}

}  // namespace

RemoteConvert::RemoteConvert()
    : residentLimit_(MemoryBudget::Resident()) {
    HelperPool::Instance().ConverterCreated();
    info_.failed = 1;
}

RemoteConvert::~RemoteConvert() {
    LetGo(true);
    HelperPool::Instance().ConverterReleased();
}

bool RemoteConvert::Fail(const std::string& text) {
    lastError_ = text;
    ErrorLog::Instance().Error(text);
    return false;
}

void RemoteConvert::LetGo(bool healthy) {
    if (helper_) HelperPool::Instance().Release(std::move(helper_), healthy);
}

int64_t RemoteConvert::Share() { return int64_t(HelperPool::Instance().ThreadShare()); }

std::string RemoteConvert::SourceName() const { return "'" + FileBytes::FileName(source_) + "'"; }

bool RemoteConvert::AnyMonitorCancelled() {
    for (IMonitorProgress* monitor : monitors_)
        if (monitor && monitor->IsCancelled()) return true;
    return false;
}

// A helper for this converter: the monitors registered so far are announced to it. An idle
// helper may have died meanwhile (killed from outside): then a fresh one is tried.
bool RemoteConvert::EnsureHelper() {
    if (helper_) return true;
    std::string how;
    for (int attempt = 0; attempt < 2 && !helper_; ++attempt) {
        std::string error;
        helper_ = HelperPool::Instance().Acquire(error);
        if (!helper_) return Fail(error);
        const HelperChannel& channel = helper_->Channel();
        const uint32_t begin = ++calls_;
        bool sent = channel.Send({HelperOp::Begin, begin, {int64_t(HelperPool::Instance().ThreadShare())}, {}});
        HelperMessage reply;
        // Begin is answered before anything else is asked: the helper is known to be up.
        bool answered = false;
        while (sent && !answered && channel.Receive(reply)) answered = reply.op == HelperOp::Reply && reply.call == begin;
        if (!answered) {
            helper_->Kill();
            how = helper_->Reap();
            helper_.reset();
        }
    }
    if (!helper_) return Fail("the conversion helper stopped as it started (" + how + ")");
    for (int stage = 0; stage < 5; ++stage)
        if (monitors_[stage]) helper_->Channel().Send({HelperOp::Register, ++calls_, {stage, 1}, {}});
    return true;
}

bool RemoteConvert::Call(HelperMessage request, const char* verb, CImgInfo* probe) {
    if (!EnsureHelper()) return false;
    request.call = ++calls_;
    const HelperChannel& channel = helper_->Channel();
    if (!channel.Send(request)) {
        helper_->Kill();
        const std::string how = helper_->Reap();
        LetGo(false);
        return Fail("the image library stopped before " + std::string(verb) + " " + SourceName() + " (" + how + ")");
    }
    Clock::time_point cancelDeadline{}, nextCheck{};
    bool cancelSent = false;
    for (;;) {
        pollfd fd{channel.Fd(), POLLIN, 0};
        const int ready = ::poll(&fd, 1, kPollMs);
        HelperMessage message;
        if (ready > 0 && (fd.revents & POLLIN) && channel.TryReceive(message)) {
            if (message.call == request.call && message.op == HelperOp::Reply) return Answered(message, verb, probe);
            if (message.call == request.call && message.op == HelperOp::Progress) {
                const int stage = int(message.Int(0));
                if (stage >= 0 && stage < 5 && monitors_[stage])
                    monitors_[stage]->OnProgress(message.Text(0).c_str(), int(message.Int(1)), int(message.Int(2)));
            }
        } else if (ready > 0 && (fd.revents & (POLLHUP | POLLERR | POLLIN))) {  // the end of the stream: it died
            helper_->Kill();  // collects it; a helper that only sent nonsense ends here too
            const std::string how = helper_->Reap();
            LetGo(false);
            if (cancelSent) return Fail(std::string("cancelled while ") + verb + " " + SourceName());
            return Fail("the image library stopped while " + std::string(verb) + " " + SourceName() + " (" + how + ")");
        }
        // Between messages too: a stream of progress must not hide a cancellation or an overrun.
        const Clock::time_point now = Clock::now();
        if (now < nextCheck) continue;
        nextCheck = now + std::chrono::milliseconds(kPollMs);
        if (!cancelSent && AnyMonitorCancelled()) {
            channel.Send({HelperOp::Cancel, 0, {int64_t(request.call)}, {}});
            cancelSent = true;
            cancelDeadline = now + kCancelGrace;
        }
        if (cancelSent && now >= cancelDeadline) {
            helper_->Kill();
            LetGo(false);
            return Fail(std::string("cancelled while ") + verb + " " + SourceName());
        }
        if (const std::string why = Overrun(verb); !why.empty()) {
            helper_->Kill();
            LetGo(false);
            return Fail(why);
        }
    }
}

bool RemoteConvert::Answered(const HelperMessage& reply, const char* verb, CImgInfo* probe) {
    const bool ok = reply.Int(0) != 0;
    lastError_ = reply.Text(0);
    CopyInfo(reply.Text(1), info_);
    if (probe) CopyInfo(reply.Text(2), *probe);
    if (reply.Int(1)) {  // the helper ends after this answer
        lastError_ =
            "cannot " + std::string(std::strcmp(verb, "probing") == 0 ? "probe " : "convert ") + SourceName() + ": " + lastError_;
        helper_->Reap();
        LetGo(false);
    }
    if (!ok && !lastError_.empty()) ErrorLog::Instance().Error(lastError_);
    return ok;
}

std::string RemoteConvert::Overrun(const char* verb) {
    if (Clock::now() - fileStart_ > kFileTimeLimit)
        return SourceName() + " took longer than " + std::to_string(kFileTimeLimit.count()) + " s while " + verb +
            "; it was stopped";
    const uint64_t resident = helper_->ResidentBytes();
    if (resident > residentLimit_)
        return SourceName() + " needed more than the " + MemoryBudget::Describe(residentLimit_) +
            " of memory a conversion may use while " + verb + " (" + MemoryBudget::Describe(resident) +
            " in use); it was stopped" + (MemoryBudget::Chosen() ? "" : " (a larger memory budget lets it through)");
    return {};
}

void RemoteConvert::RegisterMonitor(int stage, IMonitorProgress* monitor) {
    if (stage < 0 || stage >= 5) return;
    monitors_[stage] = monitor;
    if (helper_) helper_->Channel().Send({HelperOp::Register, ++calls_, {stage, monitor ? 1 : 0}, {}});
}

bool RemoteConvert::ReadImage(const char* path) {
    source_ = path ? path : "";
    fileStart_ = Clock::now();
    info_ = {};
    info_.failed = 1;
    return Call({HelperOp::Read, 0, {Share()}, {source_}}, "reading");
}

bool RemoteConvert::ProbeImage(CImgInfo* info, const char* path, int, int) {
    if (!info) return Fail("no record given to probe into");
    std::memset(info, 0, sizeof *info);
    info->failed = 1;
    source_ = path ? path : "";
    fileStart_ = Clock::now();
    return Call({HelperOp::Probe, 0, {Share()}, {source_}}, "probing", info);
}

bool RemoteConvert::PostReadStep() { return Call({HelperOp::PostRead, 0, {}, {}}, "turning upright"); }

bool RemoteConvert::SetFormat(const char* formatName) {
    outputFormat_ = formatName ? formatName : "";
    return Call({HelperOp::SetFormat, 0, {}, {formatName ? formatName : ""}}, "preparing");
}

bool RemoteConvert::SetQuality(int quality, const char* formatName, int extra) {
    return Call({HelperOp::Quality, 0, {quality, extra}, {formatName ? formatName : ""}}, "preparing");
}

bool RemoteConvert::Resize(uint32_t width, uint32_t height) {
    return Call({HelperOp::Resize, 0, {width, height, Share()}, {}}, "resizing");
}

bool RemoteConvert::SetDensity(double dpi, int unit) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", dpi);
    return Call({HelperOp::Density, 0, {unit}, {text}}, "preparing");
}

bool RemoteConvert::SetMetadataMode(int mode) { return Call({HelperOp::Metadata, 0, {mode}, {}}, "preparing"); }

bool RemoteConvert::SetWatermark(const WatermarkSpec& spec) {
    return Call(
        {HelperOp::Watermark, 0, {spec.position, spec.marginPct, spec.opacityPct, spec.sizePct}, {spec.text, spec.imagePath}},
        "preparing");
}

bool RemoteConvert::WriteImage(const char* path) {
    const std::string target = path ? path : "";
    const bool ok = Call({HelperOp::Write, 0, {Share()}, {target}}, "converting");
    if (!ok && !helper_) RemoveTemporaries(target);  // the helper was stopped mid-write
    return ok;
}

// The temporary files a writer makes beside its target (".name.XXXXXX" and the same with a
// suffix, see AtomicWriter): a helper killed while writing leaves them behind.
void RemoteConvert::RemoveTemporaries(const std::string& target) {
    namespace fs = std::filesystem;
    const fs::path path(target);
    const std::string prefix = "." + path.filename().string() + ".";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(path.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        const size_t dot = name.find('.', prefix.size());
        const size_t random = (dot == std::string::npos ? name.size() : dot) - prefix.size();
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 && random == 6 &&
            entry.is_regular_file(ec))
            fs::remove(entry.path(), ec);
    }
}

CImgInfo* RemoteConvert::GetImageInfo() { return &info_; }

const char* RemoteConvert::GetLastErrorText() { return lastError_.c_str(); }

const char* RemoteConvert::GetLastErrorReason() {
    std::string source = FileBytes::Extension(source_);
    for (char& c : source) c = char(std::toupper(static_cast<unsigned char>(c)));
    std::string output = outputFormat_;
    for (char& c : output) c = char(std::toupper(static_cast<unsigned char>(c)));
    lastReason_ = ErrorReason::Of(lastError_, source, output);
    return lastReason_.c_str();
}

}  // namespace quill
