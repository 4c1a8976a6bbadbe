#include "ScratchFiles.h"

#include "AtomicWriter.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <magick/MagickCore.h>

#include <atomic>
#include <climits>
#include <cstring>

namespace quill {
namespace {

// Fixed slots, so that the signal handler needs no allocation and no lock: a slot is filled
// while `state` is kFilling and read by the handler only once it is kReady.
enum SlotState : int { kFree, kFilling, kReady };

// Each slot holds the file open (O_PATH): while it is held, its inode number cannot be given to
// a new file, so "the name still leads to this inode" means "the name is still this file".
struct Slot {
    std::atomic<int> state{kFree};
    bool mustBeEmpty = false;
    int fd = -1;
    char path[PATH_MAX] = {};
};

// An output, an MPC cache companion and their temporaries; in a zygote, those of all its helpers.
constexpr int kSlots = 64;
Slot slots[kSlots];
std::atomic<bool> armed{false};  // only a process with the handler keeps files open for it

void Add(const std::string& path, bool mustBeEmpty) {
    if (!armed.load() || path.empty() || path.size() >= PATH_MAX) return;
    const int fd = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat info { };
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || (mustBeEmpty && info.st_size != 0)) {
        if (fd >= 0) ::close(fd);
        return;
    }
    for (Slot& slot : slots) {
        int expected = kFree;
        if (!slot.state.compare_exchange_strong(expected, kFilling)) continue;
        slot.mustBeEmpty = mustBeEmpty;
        slot.fd = fd;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.state.store(kReady, std::memory_order_release);
        return;
    }
    ::close(fd);
}

void Handler(int signal) {
    ScratchFiles::RemoveAll();
    // ImageMagick's temporary files, its disk pixel caches among them: its own signal handlers
    // remove them the same way.
    AsynchronousResourceComponentTerminus();
    _exit(128 + signal);
}

}  // namespace

void ScratchFiles::AddReservation(const std::string& path) { Add(path, true); }

void ScratchFiles::AddTemporary(const std::string& path) { Add(path, false); }

void ScratchFiles::Forget(const std::string& path) {
    for (Slot& slot : slots) {
        if (slot.state.load(std::memory_order_acquire) != kReady || path != slot.path) continue;
        int expected = kReady;
        if (!slot.state.compare_exchange_strong(expected, kFilling)) continue;
        ::close(slot.fd);
        slot.fd = -1;
        slot.state.store(kFree, std::memory_order_release);
    }
}

void ScratchFiles::Clear() {
    for (Slot& slot : slots) {
        int expected = kReady;
        if (!slot.state.compare_exchange_strong(expected, kFilling)) continue;
        ::close(slot.fd);
        slot.fd = -1;
        slot.state.store(kFree, std::memory_order_release);
    }
}

void ScratchFiles::RemoveAll() {
    for (Slot& slot : slots) {
        if (slot.state.load(std::memory_order_acquire) != kReady) continue;
        struct stat mine {
        }, now{};
        if (::fstat(slot.fd, &mine) != 0 || ::lstat(slot.path, &now) != 0) continue;
        const bool same = S_ISREG(now.st_mode) && now.st_dev == mine.st_dev && now.st_ino == mine.st_ino;
        if (same && (!slot.mustBeEmpty || now.st_size == 0)) ::unlink(slot.path);
    }
}

void ScratchFiles::RemoveOnSignal(int signal) {
    struct sigaction action { };
    action.sa_handler = Handler;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    armed = true;
    AtomicWriter::onTemporary = [](const std::string& path) { AddTemporary(path); };
}

}  // namespace quill
