#include "FileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace quill {

std::string FileBytes::FileName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FileBytes::Extension(const std::string& path) {
    std::string name = FileName(path);
    size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return {};
    std::string ext = name.substr(dot + 1);
    for (char& c : ext) c = char(std::tolower(uint8_t(c)));
    return ext;
}

bool FileBytes::Read(const std::string& path, std::string& out, std::string& error, uint64_t limit) {
    const std::string name = "'" + FileName(path) + "'";
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return error = "cannot open " + name + ": " + std::strerror(errno), false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!ok) error = name + " is not a regular file";
    else if (st.st_size == 0) ok = false, error = name + " is empty (0 bytes)";
    else if (uint64_t(st.st_size) > limit)
        ok = false, error = name + " is " + std::to_string(st.st_size) + " bytes, more than the " +
                            std::to_string(limit >> 20) + " MiB this program reads";
    if (ok) {
        out.resize(size_t(st.st_size));
        size_t done = 0;
        while (done < out.size()) {
            ssize_t n = ::read(fd, out.data() + done, out.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += size_t(n);
        }
        out.resize(done);
        if (done == 0) ok = false, error = "cannot read " + name + ": " + std::strerror(errno);
    }
    ::close(fd);
    return ok;
}

}  // namespace quill
