/*
 * Logs which escapes a locked-down helper can still make, for tests to check afterwards. Arm reads
 * the targets once from the environment into the file-scope globals, and Run then tries the
 * attempts in a fixed order: file reads, a write, a loopback connect, a fork with exec, and a
 * direct exec. Each attempt is logged as a warning through Report. Run does nothing unless Arm
 * found NORVALE_SANDBOX_PROBE, so Arm must be called first.
 */
#include "SandboxProbe.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "ErrorLog.h"

namespace quill {
namespace {

// Set only by Arm, and only when the variable exists; the home and port targets stay empty and 0
// otherwise.
bool gArmed = false;
std::string gHome;
int gPort = 0;

// Takes the text after "key=" up to the next ';' or the end of the string. For "home=/h/f;port=80"
// and key "port", start is 15 and no ';' follows, so the result is "80". A missing key gives "",
// which atoi later turns into port 0.
std::string Value(const std::string& settings, const std::string& key) {
    const size_t at = settings.find(key + "=");
    if (at == std::string::npos) return {};
    const size_t start = at + key.size() + 1;
    return settings.substr(start, settings.find(';', start) - start);
}

void Report(const std::string& what, bool allowed, int error) {
    ErrorLog::Instance().Warning("sandbox probe: " + what + ": " +
                                 (allowed ? std::string("ALLOWED") : "refused (" + std::string(std::strerror(error)) + ")"));
}

void TryOpen(const std::string& what, const std::string& path, int flags) {
    // errno is saved before Report runs, because strerror and logging may change it.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
    const int error = errno;
    Report(what, fd >= 0, error);
    if (fd >= 0) ::close(fd);
    // Only a file this call created is removed, so the probe leaves nothing behind when the write
    // succeeds.
    if (fd >= 0 && (flags & O_CREAT)) ::unlink(path.c_str());
}

}  // namespace

void SandboxProbe::Arm() {
    const char* settings = std::getenv("NORVALE_SANDBOX_PROBE");
    if (!settings) return;
    gArmed = true;
    gHome = Value(settings, "home");
    gPort = std::atoi(Value(settings, "port").c_str());
}

void SandboxProbe::Run(const std::string& source) {
    if (!gArmed) return;
    TryOpen("read /etc/passwd", "/etc/passwd", O_RDONLY);
    if (!gHome.empty()) TryOpen("read a file in the home folder", gHome, O_RDONLY);
    // Keeps everything up to and including the last slash: "/tmp/x/a.png" gives
    // "/tmp/x/probe-written". A name without a slash writes into the current directory, and O_EXCL
    // fails if that file is already there.
    const size_t slash = source.find_last_of('/');
    TryOpen("write beside the source", source.substr(0, slash == std::string::npos ? 0 : slash + 1) + "probe-written",
            O_WRONLY | O_CREAT | O_EXCL);

    const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int error = errno;
    bool connected = false;
    if (sock >= 0) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(gPort));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = ::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        error = errno;
        ::close(sock);
    }
    Report("connect to a local TCP server", connected, error);

    const pid_t pid = ::fork();
    error = errno;
    if (pid == 0) {
        char* const argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>("exit 0"), nullptr};
        ::execve("/bin/sh", argv, environ);
        ::_exit(127);
    }
    int status = 0;
    // The attempt counts as allowed once fork succeeds, even if the child's exec then fails with
    // 127.
    if (pid > 0) ::waitpid(pid, &status, 0);
    Report("start a process", pid > 0, error);
    // Without a new process: the helper itself would become the program.
    char* const argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>("exit 0"), nullptr};
    ::execve("/bin/sh", argv, environ);
    error = errno;  // only reached when it was refused
    Report("start /bin/sh", false, error);
}

}  // namespace quill
