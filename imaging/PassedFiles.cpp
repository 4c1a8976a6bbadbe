/*
 * Keeps a process-wide map from a user path to the descriptor passed for it, guarded by one mutex.
 * Add registers each descriptor or replaces an older one. Readers get private duplicates from
 * Open, writers get the stored descriptor itself from Output, and DropReads/DropOutputs close
 * whole groups by role. CopyToScratch and CopyInto move file contents between passed descriptors
 * and paths in the scratch folder.
 */
#include "PassedFiles.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

namespace quill {
namespace {

// One passed file. `temp` is set only for outputs, and Open falls back to it.
struct Passed {
    int fd = -1;
    PassedFiles::Role role = PassedFiles::Role::Source;
    std::string temp;
};

std::mutex gMutex;
std::map<std::string, Passed> gFiles;
std::string gScratch;

// With `outputs` true this closes the Output entries; with false it closes Source and Companion
// entries. erase returns the next iterator, so the loop never steps past a removed node.
void Drop(bool outputs) {
    std::lock_guard lock(gMutex);
    for (auto it = gFiles.begin(); it != gFiles.end();) {
        if ((it->second.role == PassedFiles::Role::Output) == outputs) {
            ::close(it->second.fd);
            it = gFiles.erase(it);
        } else {
            ++it;
        }
    }
}

// Copies `in` from its start into `out` from its start.
bool CopyAll(int in, int out) {
    // sendfile with an offset pointer reads `in` from 0 without moving its file offset, and
    // advances `offset` itself. An empty file skips the loop and succeeds. A zero return before
    // the size is reached means the file shrank, so the copy fails. EINTR is retried.
    struct stat st { };
    if (::fstat(in, &st) != 0) return false;
    off_t offset = 0;
    // sendfile writes at out's current offset, so out is rewound first.
    if (::lseek(out, 0, SEEK_SET) < 0) return false;
    while (offset < st.st_size) {
        const ssize_t n = ::sendfile(out, in, &offset, size_t(st.st_size - offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
    }
    return true;
}

}  // namespace

// operator[] makes a default slot with fd -1 for a new path. For a path already present, the old
// descriptor is closed before being overwritten, so it is not leaked.
void PassedFiles::Add(const std::string& path, int fd, Role role, const std::string& temp) {
    std::lock_guard lock(gMutex);
    Passed& slot = gFiles[path];
    if (slot.fd >= 0) ::close(slot.fd);
    slot = {fd, role, temp};
}

void PassedFiles::DropReads() { Drop(false); }

void PassedFiles::DropOutputs() { Drop(true); }

// Looks for an exact path first, then for an output whose temporary name equals `path`. For
// example, a written file reopened by its temporary name to be checked.
int PassedFiles::Open(const std::string& path) {
    std::lock_guard lock(gMutex);
    auto found = gFiles.find(path);
    if (found == gFiles.end()) {  // a written output is read back under its temporary name
        for (auto it = gFiles.begin(); it != gFiles.end() && found == gFiles.end(); ++it)
            if (it->second.role == Role::Output && it->second.temp == path) found = it;
    }
    if (found == gFiles.end()) return -1;
    // A duplicate shares the file offset: each reader starts from the beginning, one at a time.
    const int fd = ::fcntl(found->second.fd, F_DUPFD_CLOEXEC, 0);
    if (fd >= 0) ::lseek(fd, 0, SEEK_SET);
    return fd;
}

// Returns the stored descriptor itself, not a duplicate, so the entry stays valid until
// DropOutputs closes it.
int PassedFiles::Output(const std::string& path, std::string* temp) {
    std::lock_guard lock(gMutex);
    const auto found = gFiles.find(path);
    if (found == gFiles.end() || found->second.role != Role::Output) return -1;
    if (temp) *temp = found->second.temp;
    return found->second.fd;
}

// The dot counts only if it lies past the first character of the last path part. "/a/b.mpc" with
// "cache" gives "/a/b.cache". "/a/.hidden" and "/a.b/c" get ".cache" appended. Without a slash,
// npos+1 wraps to 0, so "a.b" gives "a.cache".
std::string PassedFiles::Companion(const std::string& path, const std::string& extension) {
    const size_t dot = path.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && dot > path.find_last_of('/') + 1;
    return (hasExtension ? path.substr(0, dot) : path) + "." + extension;
}

void PassedFiles::SetScratch(const std::string& folder) {
    std::lock_guard lock(gMutex);
    gScratch = folder;
}

const std::string& PassedFiles::Scratch() { return gScratch; }

// O_NOFOLLOW refuses a symlink at the final name. O_TRUNC empties any earlier copy, and 0600 keeps
// the copy private. On failure the partial file is unlinked, and errno from open or the copy goes
// into `error`.
std::string PassedFiles::CopyToScratch(int fd, const std::string& name, std::string& error) {
    const std::string path = gScratch + "/" + name;
    const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    const bool ok = out >= 0 && CopyAll(fd, out);
    if (!ok) error = "cannot copy into the helper's scratch folder: " + std::string(std::strerror(errno));
    if (out >= 0) ::close(out);
    if (!ok) ::unlink(path.c_str());
    return ok ? path : std::string();
}

bool PassedFiles::CopyInto(const std::string& from, int fd, std::string& error) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    // The short-circuit order matters: truncate before copying, so a shorter result leaves no old
    // tail, and fsync only after a full copy.
    const bool ok = in >= 0 && ::ftruncate(fd, 0) == 0 && CopyAll(in, fd) && ::fsync(fd) == 0;
    if (!ok) error = "cannot write the output: " + std::string(std::strerror(errno));
    if (in >= 0) ::close(in);
    return ok;
}

}  // namespace quill
