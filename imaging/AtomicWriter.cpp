#include "AtomicWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

void SyncFolder(const fs::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

std::string AtomicWriter::TempBeside(const std::string& target, const std::string& suffix, std::string& error) {
    fs::path path(target);
    std::string pattern = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string() + suffix;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemps(name.data(), int(suffix.size()));
    if (fd < 0) {
        error = SystemError("cannot create a file in the folder of", target);
        return {};
    }
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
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

bool AtomicWriter::Write(const std::string& target, const std::string& bytes, const Verifier& verify,
                         std::string& error) {
    std::string temp = TempBeside(target, "", error);
    if (temp.empty()) return false;
    int fd = ::open(temp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    bool ok = fd >= 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
    if (!ok) error = SystemError("cannot write", target);
    if (fd >= 0 && ::close(fd) != 0 && ok) {
        ok = false;
        error = SystemError("cannot finish writing", target);
    }
    if (ok && verify) ok = verify(temp, error);
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    return Commit(temp, target, error);
}

}  // namespace quill
