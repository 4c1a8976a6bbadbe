/*
 * Writes a target so that its name shows either the old file or the whole new one. Write fills a
 * temporary file that TempBeside makes in the target's folder, fsyncs it, lets an optional
 * Verifier check it by path, then Commit renames it over the target and fsyncs the folder. When
 * PassedFiles hands in an open output, Write fills that instead and leaves the rename to the
 * caller. CommitNew renames only onto a free name.
 */
#include "AtomicWriter.h"

#include "PassedFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace quill {
namespace {

std::string SystemError(const std::string& what, const std::string& path) {
    return what + " '" + path + "': " + std::strerror(errno);
}

// Loops because write may take fewer bytes than asked. It retries on EINTR and treats an error or
// a zero-byte write as failure. Empty bytes return true at once.
bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// An fsync on the folder makes the rename itself durable. A bare file name has an empty parent,
// which here means the current folder. Open or fsync failures are ignored.
void SyncFolder(const fs::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

void (*AtomicWriter::onTemporary)(const std::string& path) = nullptr;

// Example: target "/out/a.png" with suffix ".mpc" gives the pattern "/out/.a.png.XXXXXX.mpc".
// mkstemps replaces the six X's and keeps the last suffix.size() characters. Returns an empty
// string, with error set, when no file can be created.
std::string AtomicWriter::TempBeside(const std::string& target, const std::string& suffix, std::string& error) {
    fs::path path(target);
    // Room for a companion's longer suffix (".mpc" becomes ".cache").
    constexpr size_t kNameMax = NAME_MAX - 4;
    std::string leaf = "." + path.filename().string() + ".XXXXXX" + suffix;
    if (leaf.size() > kNameMax) leaf = ".quill-XXXXXX" + suffix;
    std::string pattern = (path.parent_path() / leaf).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemps(name.data(), int(suffix.size()));
    if (fd < 0) {
        error = SystemError("cannot create a file in the folder of", target);
        return {};
    }
    // mkstemps makes the file readable only by its owner. The umask can only be read by setting
    // it, so it is set and put back, and the file then gets the mode an ordinary create would give
    // it.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
    if (onTemporary) onTemporary(name.data());
    return name.data();
}

bool AtomicWriter::Commit(const std::string& temp, const std::string& target, std::string& error) {
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        error = SystemError("cannot rename the finished file to", target);
        ::unlink(temp.c_str());
        return false;
    }
    SyncFolder(fs::path(target).parent_path());
    return true;
}

bool AtomicWriter::CommitNew(const std::string& temp, const std::string& target, std::string& error) {
    // RENAME_NOREPLACE makes the rename fail with EEXIST instead of replacing an existing target.
    int done = ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
    if (done != 0 && errno == EINVAL) {  // a file system without it: a hard link fails on an existing name too
        done = ::link(temp.c_str(), target.c_str());
        if (done == 0) ::unlink(temp.c_str());
    }
    if (done != 0) {
        error = errno == EEXIST ? "'" + fs::path(target).filename().string() + "' already exists and is not replaced"
                                : SystemError("cannot rename the finished file to", target);
        ::unlink(temp.c_str());
        return false;
    }
    SyncFolder(fs::path(target).parent_path());
    return true;
}

bool AtomicWriter::Write(const std::string& target, const std::string& bytes, const Verifier& verify, std::string& error) {
    std::string passedTemp;
    if (const int passed = PassedFiles::Output(target, &passedTemp); passed >= 0) {
        // In a helper: the program made the temporary file, and renames it once this succeeds.
        bool ok =
            ::ftruncate(passed, 0) == 0 && ::lseek(passed, 0, SEEK_SET) == 0 && WriteAll(passed, bytes) && ::fsync(passed) == 0;
        if (!ok) error = SystemError("cannot write", target);
        return ok && (!verify || verify(passedTemp, error));
    }
    std::string temp = TempBeside(target, "", error);
    if (temp.empty()) return false;
    int fd = ::open(temp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    bool ok = fd >= 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
    if (!ok) error = SystemError("cannot write", target);
    // A failing close is reported only when nothing failed before, so the first error stays in
    // error.
    if (fd >= 0 && ::close(fd) != 0 && ok) {
        ok = false;
        error = SystemError("cannot finish writing", target);
    }
    if (ok && verify) ok = verify(temp, error);
    // On any failure the temporary file is removed and the target is left untouched.
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    return Commit(temp, target, error);
}

}  // namespace quill
