/*
 * Turns each HelperMessage into a flat byte layout and sends it as a single packet on the
 * channel's socket, optionally with a descriptor attached as SCM_RIGHTS data. Encode and Decode do
 * no I/O, and every send and receive path goes through them. Send and SendWithFd refuse anything
 * longer than kMaxMessage, the size of the buffer every receive path reads into. Receives retry on
 * EINTR and treat zero bytes as the peer's end. Integers are copied in native byte order, so both
 * ends must run on the same host.
 */
#include "HelperChannel.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quill {
namespace {

// Native byte order with no conversion; Decode reads it back the same way.
void Put32(std::string& out, uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }

// Copies n bytes and advances p only when that many remain, so a short message fails instead of
// reading past end.
bool Get(const char*& p, const char* end, void* out, size_t n) {
    if (size_t(end - p) < n) return false;
    std::memcpy(out, p, n);
    p += n;
    return true;
}

}  // namespace

// An index past the end yields a shared empty string, as Int yields 0, so callers may read
// optional fields without bounds checks.
const std::string& HelperMessage::Text(size_t i) const {
    static const std::string empty;
    return i < texts.size() ? texts[i] : empty;
}

// op:1, call:4, ints count:1, ints 8 each, texts count:1, each text length:4 + bytes.
std::string HelperChannel::Encode(const HelperMessage& message) {
    // Example: one int and the text "a.png" give 1 + 4 + 1 + 8 + 1 + 4 + 5 = 24 bytes.
    std::string out;
    out.push_back(char(message.op));
    Put32(out, message.call);
    out.push_back(char(message.ints.size()));
    for (int64_t v : message.ints) out.append(reinterpret_cast<const char*>(&v), 8);
    out.push_back(char(message.texts.size()));
    for (const std::string& text : message.texts) {
        Put32(out, uint32_t(text.size()));
        out += text;
    }
    return out;
}

bool HelperChannel::Decode(const char* data, size_t size, HelperMessage& message) {
    const char* p = data;
    const char* end = data + size;
    uint8_t op = 0, count = 0;
    if (!Get(p, end, &op, 1) || !Get(p, end, &message.call, 4) || !Get(p, end, &count, 1)) return false;
    message.op = HelperOp(op);
    // Counts come from the packet, at most 255 by their one-byte field, and each element must
    // still be present in the bytes.
    message.ints.assign(count, 0);
    for (int64_t& v : message.ints)
        if (!Get(p, end, &v, 8)) return false;
    if (!Get(p, end, &count, 1)) return false;
    message.texts.assign(count, {});
    for (std::string& text : message.texts) {
        uint32_t length = 0;
        // The claimed length is checked against what remains before the copy, so a length past the
        // packet fails.
        if (!Get(p, end, &length, 4) || size_t(end - p) < length) return false;
        text.assign(p, length);
        p += length;
    }
    // Leftover bytes after the last text make the message malformed.
    return p == end;
}

bool HelperChannel::Send(const HelperMessage& message) const {
    const std::string bytes = Encode(message);
    // Receivers read into a kMaxMessage buffer, so a longer message could not arrive whole.
    if (bytes.size() > kMaxMessage) return false;
    for (;;) {
        ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // A short send counts as failure; MSG_NOSIGNAL turns a closed peer into an error instead
        // of SIGPIPE.
        return n == ssize_t(bytes.size());
    }
}

bool HelperChannel::ReceiveFlags(HelperMessage& message, int flags) const {
    char buffer[kMaxMessage];
    for (;;) {
        ssize_t n = ::recv(fd_, buffer, sizeof buffer, flags);
        if (n < 0 && errno == EINTR) continue;
        // Zero means the peer closed; with MSG_DONTWAIT an empty queue also lands here, as EAGAIN.
        if (n <= 0) return false;
        return Decode(buffer, size_t(n), message);
    }
}

bool HelperChannel::Receive(HelperMessage& message) const { return ReceiveFlags(message, 0); }

bool HelperChannel::SendWithFd(const HelperMessage& message, int fd) const {
    const std::string bytes = Encode(message);
    if (bytes.size() > kMaxMessage) return false;
    iovec data{const_cast<char*>(bytes.data()), bytes.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr header{};
    header.msg_iov = &data;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    cmsghdr* rights = CMSG_FIRSTHDR(&header);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(rights), &fd, sizeof fd);
    for (;;) {
        ssize_t n = ::sendmsg(fd_, &header, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        return n == ssize_t(bytes.size());
    }
}

// Every descriptor that came is taken (close-on-exec) and all but the first closed again, so that
// a peer cannot leave descriptors behind in this process.
bool HelperChannel::ReceiveWithFd(HelperMessage& message, int& fd) const {
    fd = -1;
    char buffer[kMaxMessage];
    iovec data{buffer, sizeof buffer};
    // Room for four descriptors; more than that sets MSG_CTRUNC, and the message is refused below.
    alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
    msghdr header{};
    header.msg_iov = &data;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    ssize_t n;
    while ((n = ::recvmsg(fd_, &header, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) { }
    if (n <= 0) return false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
        // Example: two descriptors give cmsg_len = CMSG_LEN(8), so (CMSG_LEN(8) - CMSG_LEN(0)) / 4
        // = 2.
        const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < count; ++i) {
            int received;
            std::memcpy(&received, CMSG_DATA(c) + i * sizeof(int), sizeof received);
            if (fd < 0)
                fd = received;
            else
                ::close(received);
        }
    }
    // The kept descriptor is closed on failure, so the caller never owns one when false is
    // returned.
    if (!Decode(buffer, size_t(n), message) || (header.msg_flags & MSG_CTRUNC)) {
        if (fd >= 0) ::close(fd);
        fd = -1;
        return false;
    }
    return true;
}

bool HelperChannel::TryReceive(HelperMessage& message) const { return ReceiveFlags(message, MSG_DONTWAIT); }

}  // namespace quill
