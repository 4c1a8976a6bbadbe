/*
 * Serves one program-side converter over a socket. Run reads requests, stores passed file
 * descriptors in PassedFiles, and answers every other request through Serve with a Reply carrying
 * the same call id. It stops on Leave, on a closed channel, or after a reply that marks the end.
 * Serve hands each op to the current ImgConvert, and Begin replaces that converter for a new job.
 * Registered StageMonitors send progress tagged with the running call. Decoders' cancellation
 * checks read the same channel through CancelRequested, and ImageMagick's thread limit follows the
 * share sent with each heavy request.
 */
#include "HelperServer.h"

#include <magick/MagickCore.h>

#include <unistd.h>

#include <new>

#include "ImgConvert.h"
#include "MagickSession.h"
#include "MemoryBudget.h"
#include "PassedFiles.h"
#include "ScratchFiles.h"
#ifdef QUILL_SANDBOX_PROBE
#include "SandboxProbe.h"
#endif

namespace quill {
namespace {

// The struct's bytes go as they are, so they mean something only to a reader with the same layout.
std::string InfoBytes(const CImgInfo& info) { return std::string(reinterpret_cast<const char*>(&info), sizeof info); }

}  // namespace

// Takes over `fd` as its channel.
HelperServer::HelperServer(int fd, std::string lockdown)
    : channel_(fd)
    , lockdown_(std::move(lockdown)) { }

HelperServer::~HelperServer() = default;

// Progress goes out at most once per thousandth of a stage (and at its end): the program shows
// whole percents, and one message per decoded row would cost more than the row.
bool HelperServer::StageMonitor::OnProgress(const char* tag, int done, int total) {
    // Thousandths of the stage: done 37 of total 5000 gives 7, and nothing more is sent until 8 is
    // reached. int64_t keeps done * 1000 from overflowing; total 0 gives 0.
    const int step = total > 0 ? int(int64_t(done) * 1000 / total) : 0;
    // A message still goes out when the tag changes or the stage is complete. Always returns true:
    // cancellation is asked through IsCancelled instead.
    if (step == lastStep_ && lastTag_ == tag && done < total) return true;
    lastStep_ = step;
    lastTag_ = tag;
    server_.SendProgress(stage_, tag, done, total);
    return true;
}

void HelperServer::SendProgress(int stage, const char* tag, int done, int total) {
    // call_ lets the program match progress to its request; a null tag goes out as empty text.
    HelperMessage message{HelperOp::Progress, call_, {stage, done, total}, {tag ? tag : ""}};
    channel_.Send(message);
}

// Looks for a cancellation of the running call at most every 10 ms: decoders ask often.
bool HelperServer::CancelRequested() {
    // Once set, it stays set until Run clears it for the next call, and it is read without the
    // lock.
    if (cancelled_) return true;
    // The lock keeps lastPoll_ and the channel reads to one caller at a time.
    std::lock_guard lock(pollMutex_);
    const auto now = std::chrono::steady_clock::now();
    if (now - lastPoll_ < std::chrono::milliseconds(10)) return cancelled_;
    lastPoll_ = now;
    HelperMessage message;
    // Every queued message is read; all but a Cancel of the running call are dropped.
    while (channel_.TryReceive(message))
        if (message.op == HelperOp::Cancel && uint32_t(message.Int(0)) == call_) cancelled_ = true;
    return cancelled_;
}

// ImageMagick's threads for the next operation; between operations the limit may change freely,
// since nothing else runs in this process.
void HelperServer::ApplyThreadShare(int64_t threads) {
    // 0 or a negative count leaves the limit as it is; a repeat of the same count is not applied
    // again.
    if (threads <= 0 || threads == threads_) return;
    SetMagickResourceLimit(ThreadResource, MagickSizeType(threads));
    threads_ = threads;
}

HelperMessage HelperServer::Serve(const HelperMessage& request) {
    // Bound before the switch; Begin leaves it dangling, so no case after it may use `c`.
    IImgConvert& c = *converter_;
    const std::string& text = request.Text(0);
    bool ok = true;
    std::string probe;
    uint64_t estimate = 0;
    switch (request.op) {
    case HelperOp::Begin:
        // Files passed for the previous job go. Resetting the old converter before building the
        // new one keeps both from holding memory together.
        PassedFiles::DropReads();
        PassedFiles::DropOutputs();
        converter_.reset();
        converter_ = std::make_unique<ImgConvert>();
        // Old monitors go with the converter that was given them; stages must be registered again.
        for (auto& monitor : monitors_) monitor.reset();
        ApplyThreadShare(request.Int(0));
        break;
    case HelperOp::Register: {
        const int stage = int(request.Int(0));
        // Only stages 0 to 4, the size of monitors_. Register replies carry 0 in Int(1), so Run
        // never answers them.
        if (stage < 0 || stage >= 5) break;
        // Int(1) of 0 unregisters: the converter is given null.
        monitors_[stage] = request.Int(1) ? std::make_unique<StageMonitor>(*this, stage) : nullptr;
        c.RegisterMonitor(stage, monitors_[stage].get());
        break;
    }
    case HelperOp::PostRead:
        ok = c.PostReadStep();
        break;
    case HelperOp::SetFormat:
        ok = c.SetFormat(text.c_str());
        break;
    case HelperOp::Read:
        ApplyThreadShare(request.Int(0));
#ifdef QUILL_SANDBOX_PROBE
        SandboxProbe::Run(text);
#endif
        ok = c.ReadImage(text.c_str());
        break;
    case HelperOp::Probe:
        ApplyThreadShare(request.Int(0));
        // probe_ is a member, so the info stays valid after the call; its bytes go back as the
        // third text.
        ok = c.ProbeImage(&probe_, text.c_str(), 0, 0);
        probe = InfoBytes(probe_);
        break;
    case HelperOp::Write:
        ApplyThreadShare(request.Int(0));
        // The output is reserved only for this write: the reservation and the passed outputs are
        // cleared whether it succeeded or not.
        ScratchFiles::AddReservation(text);
        ok = c.WriteImage(text.c_str());
        ScratchFiles::Clear();
        PassedFiles::DropOutputs();
        break;
    case HelperOp::Quality:
        ok = c.SetQuality(int(request.Int(0)), text.c_str(), int(request.Int(1)));
        break;
    case HelperOp::Resize:
        // Int(0) and Int(1) are width and height, so the share comes third here.
        ApplyThreadShare(request.Int(2));
        ok = c.Resize(uint32_t(request.Int(0)), uint32_t(request.Int(1)));
        break;
    case HelperOp::Density:
        // Text that is not a number gives 0.
        ok = c.SetDensity(std::strtod(text.c_str(), nullptr), int(request.Int(0)));
        break;
    case HelperOp::Metadata:
        ok = converter_->SetMetadataMode(int(request.Int(0)));
        break;
    case HelperOp::Watermark:
        ok = converter_->SetWatermark({request.Text(0), request.Text(1), int(request.Int(0)), int(request.Int(1)),
                                       int(request.Int(2)), int(request.Int(3))});
        break;
    case HelperOp::Estimate:
        ApplyThreadShare(request.Int(0));
        ok = converter_->EstimateBytes(estimate);
        break;
    default:
        // An unknown op gets a failed reply rather than none.
        ok = false;
        break;
    }
    // Begin replaced the converter `c` referred to.
    IImgConvert& now = *converter_;
    // Ints: ok, 0 to stay, estimate. Texts: error, image info, probe bytes, and the lockdown
    // description only for Begin.
    return {HelperOp::Reply,
            request.call,
            {ok, 0, int64_t(estimate)},
            {now.GetLastErrorText(), InfoBytes(*now.GetImageInfo()), probe,
             request.op == HelperOp::Begin ? lockdown_ : std::string()}};
}

int HelperServer::Run() {
    converter_ = std::make_unique<ImgConvert>();
    HelperMessage request;
    // Stays true unless Leave or a leaving reply ends the loop; a closed channel or a failed send
    // leaves it set.
    abandoned_ = true;
    int passed = -1;
    while (channel_.ReceiveWithFd(request, passed)) {
        if (request.op == HelperOp::File && passed >= 0) {
            const int64_t role = request.Int(0);
            // A new source drops the files read for the last one before its own is added.
            if (role == int64_t(PassedFiles::Role::Source)) PassedFiles::DropReads();  // a new file is read
            // A role out of range closes the descriptor so it does not stay open here.
            if (role >= 0 && role <= int64_t(PassedFiles::Role::Output))
                PassedFiles::Add(request.Text(0), passed, PassedFiles::Role(role), request.Text(1));
            else
                ::close(passed);
            continue;
        }
        if (passed >= 0) ::close(passed);                                              // nothing else carries a file
        if (request.op == HelperOp::Cancel || request.op == HelperOp::File) continue;  // came after its call had ended
        if (request.op == HelperOp::Leave) {
            abandoned_ = false;
            break;
        }
        // Set before Serve so progress and cancellation checks belong to this call.
        call_ = request.call;
        cancelled_ = false;
        HelperMessage reply;
        try {
            reply = Serve(request);
        } catch (const std::bad_alloc&) {
            // Whatever held the memory may be half built: answer, then end and be replaced.
            reply = {
                HelperOp::Reply,
                request.call,
                {0, 1},
                {"the image needs more memory than the budget of " + MemoryBudget::Describe(MemoryBudget::Bytes()) + " allows"}};
        }
        if (request.op == HelperOp::Register && !reply.Int(1)) continue;  // never answered
        if (!channel_.Send(reply)) break;
        // In this file only the bad_alloc reply sets Int(1).
        if (reply.Int(1)) {
            abandoned_ = false;  // leaving on our own, as the reply said
            break;
        }
    }
    // Monitors hold a reference to this server, so they and the converter using them go before Run
    // returns.
    converter_.reset();
    for (auto& monitor : monitors_) monitor.reset();
    return 0;
}

}  // namespace quill
