#pragma once
// Messages between a converter and its helper process over one SOCK_SEQPACKET socket: each
// message is one packet, so a message arrives whole or not at all.
#include <cstdint>
#include <string>
#include <vector>

namespace quill {

// What a message asks or answers.
enum class HelperOp : uint8_t {
    // converter -> helper; every request but Register and Cancel is answered by one Reply
    Begin = 1,  // new job: ints = thread share; drops what the previous job held
    Register,   // ints = stage, present (0/1)
    PostRead,
    SetFormat,  // texts = name
    Read,       // texts = path; ints = thread share
    Probe,      // texts = path; ints = thread share
    Write,      // texts = path; ints = thread share
    Quality,    // ints = quality, extra; texts = format name
    Resize,     // ints = width, height, thread share
    Density,    // texts = dpi (as text, exact), ints = unit
    Cancel,     // ints = number of the call to stop; never answered
    Metadata,   // ints = what the writes keep of the source's metadata (QuillMetadataMode)
    Leave,      // the program lets this helper (or zygote) go; never answered
    Run,        // helper -> its program runner: texts = arguments, log; ints = time limit (ms); answered
    File,       // ints = role (PassedFiles::Role); texts = path, temporary name; carries the file; never answered
    Watermark,  // ints = position, margin, opacity, size (WatermarkStyle); texts = text, image path
    Estimate,   // ints = thread share; the reply's third int is the bytes a write would make
    // program -> zygote (a warmed-up process that forks helpers)
    Spawn = 50,  // ints = memory budget, chosen (0/1); texts = the helper's folder; carries its socket
    Guard,       // ints = ScratchKind; texts = path: a file a helper writes, removed should the program die
    // helper -> converter
    Progress = 100,  // ints = stage, done, total; texts = tag
    Reply,           // ints = ok, leaving (the helper ends after this reply), estimated bytes; texts = error, info, probe info,
                     // and for Begin the helper's lock-down (Sandbox::Status::Describe)
    // zygote -> program
    Spawned = 110,  // ints = ok, serial, pid; texts = error; carries a pidfd of the new helper
    Ended,          // ints = serial, pid, wait status of a helper the zygote made
};

// What the zygote is to do with a guarded file should the program die before the write ends: a
// locked-down helper cannot remove files beside the user's images.
enum class ScratchKind : int64_t { Forget = 0, Reservation = 1, Temporary = 2 };

struct HelperMessage {
    HelperOp op = HelperOp::Reply;
    uint32_t call = 0;  // number of the request (a reply and its progress carry the request's)
    std::vector<int64_t> ints;
    std::vector<std::string> texts;

    int64_t Int(size_t i) const { return i < ints.size() ? ints[i] : 0; }
    const std::string& Text(size_t i) const;
};

class HelperChannel {
public:
    static constexpr size_t kMaxMessage = 64 * 1024;

    explicit HelperChannel(int fd = -1)
        : fd_(fd) { }
    int Fd() const { return fd_; }

    bool Send(const HelperMessage& message) const;
    // Blocks for the next message; false at the end of the stream or on a malformed message.
    bool Receive(HelperMessage& message) const;
    // Takes a waiting message without blocking; false when none is waiting.
    bool TryReceive(HelperMessage& message) const;
    // The same, with one file descriptor passed alongside (SCM_RIGHTS); `fd` is -1 when none came.
    bool SendWithFd(const HelperMessage& message, int fd) const;
    bool ReceiveWithFd(HelperMessage& message, int& fd) const;

    static std::string Encode(const HelperMessage& message);
    static bool Decode(const char* data, size_t size, HelperMessage& message);

private:
    bool ReceiveFlags(HelperMessage& message, int flags) const;
    int fd_;
};

}  // namespace quill
