/*
 * Opens a path and reads up to a given number of bytes from it into a string. A descriptor from
 * PassedFiles is used first, else the file system is opened. Open accepts only non-empty regular
 * files within a byte limit. Read and ReadHead both go through Load and differ only in count and
 * limit. Each failure leaves a message that names the file's last path component and the cause.
 */
#include "FileBytes.h"

#include "PassedFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <algorithm>

namespace quill {

std::string FileBytes::FileName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    // Only '/' separates components: "dir/a.png" gives "a.png", and a path without a slash is
    // returned whole.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FileBytes::Extension(const std::string& path) {
    std::string name = FileName(path);
    size_t dot = name.find_last_of('.');
    // A leading dot gives no extension, so ".profile" yields empty. "a.PNG" gives "png", and "a."
    // gives empty.
    if (dot == std::string::npos || dot == 0) return {};
    std::string ext = name.substr(dot + 1);
    for (char& c : ext) c = char(std::tolower(uint8_t(c)));
    return ext;
}

int FileBytes::Open(const std::string& path, uint64_t limit, uint64_t& size, std::string& error) {
    const std::string name = "'" + FileName(path) + "'";
    // Non-blocking: opening a FIFO or a device must not wait for a writer; only regular files
    // are read (for them the flag changes nothing).
    // In a helper the program has opened the file already (PassedFiles).
    int fd = PassedFiles::Open(path);
    if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    // The comma expression sets the message and returns -1 in one statement.
    if (fd < 0) return error = "cannot open " + name + ": " + std::strerror(errno), -1;
    struct stat st { };
    // A failed fstat is reported the same way as a file that is not regular.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        error = name + " is not a regular file";
    else if (st.st_size == 0)
        error = name + " is empty (0 bytes)";
    else if (uint64_t(st.st_size) > limit)
        error = name + " is " + std::to_string(st.st_size) + " bytes, more than the " + std::to_string(limit >> 20) +
            " MiB this program reads";
    else
        return size = uint64_t(st.st_size), fd;
    ::close(fd);
    return -1;
}

size_t FileBytes::ReadUpTo(int fd, char* out, size_t count) {
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::read(fd, out + done, count - done);
        // Interrupted reads are retried. End of file or another error ends the loop with the bytes
        // read so far, which is fewer than count when the file shrank.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    return done;
}

bool FileBytes::Read(const std::string& path, std::string& out, std::string& error, uint64_t limit) {
    uint64_t size = 0;
    // SIZE_MAX as the count means the whole file, because Load takes the smaller of it and the
    // file size.
    return Load(path, SIZE_MAX, limit, out, size, error);
}

bool FileBytes::ReadHead(const std::string& path, size_t count, std::string& out, uint64_t& fileSize, std::string& error) {
    return Load(path, count, kMaxFileBytes, out, fileSize, error);
}

bool FileBytes::Load(const std::string& path, size_t count, uint64_t limit, std::string& out, uint64_t& fileSize,
                     std::string& error) {
    int fd = Open(path, limit, fileSize, error);
    if (fd < 0) return false;
    out.resize(size_t(std::min<uint64_t>(fileSize, count)));
    const size_t done = ReadUpTo(fd, out.data(), out.size());
    // errno is kept before close can change it; it only matters when nothing was read.
    const int readError = errno;
    ::close(fd);
    out.resize(done);
    // Only an empty read is a failure; a short read succeeds, with out cut to what arrived.
    if (done == 0) return error = "cannot read '" + FileName(path) + "': " + std::strerror(readError), false;
    return true;
}

}  // namespace quill
