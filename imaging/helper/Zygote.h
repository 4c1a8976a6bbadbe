#pragma once
// The program's side of the zygote: a helper process started once per configuration that forks
// the helpers (ZygoteServer), which saves each of them loading its libraries and starting
// ImageMagick. The helpers are its children, so it reports how each one ended; one reader
// thread takes every message it sends.
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "HelperProcess.h"

namespace quill {

class Zygote {
public:
    // Starts the zygote program. Like a helper it dies with this process, so the thread calling
    // this must live as long as the process (the pool's launcher thread).
    static std::shared_ptr<Zygote> Start(const HelperConfig& config, std::string& error);
    // The zygote ends once the helpers it made have ended.
    ~Zygote();
    Zygote(const Zygote&) = delete;
    Zygote& operator=(const Zygote&) = delete;

    // Still running, and started for the folders of `config`.
    bool Serves(const HelperConfig& config) const;

    struct Child {
        uint64_t serial = 0;  // names the child in the zygote's reports (a pid may come again)
        pid_t pid = -1;
        int pidfd = -1;  // owned by the caller
    };
    // Makes a helper that speaks over `socket` (which stays the caller's to close) and works in
    // the folder `scratch`.
    bool Spawn(uint64_t budget, bool chosen, const std::string& scratch, int socket, Child& child, std::string& error);
    // Has the zygote remove `path` should this program die before it says Forget (ScratchKind).
    void Guard(const std::string& path, ScratchKind kind);
    // Waits up to `timeoutMs` (< 0: without limit) for the wait status of child `serial`; false
    // when it has not ended by then, or when the zygote ended without saying.
    bool WaitEnd(uint64_t serial, int& status, int timeoutMs);

private:
    struct Link;
    explicit Zygote(std::shared_ptr<Link> link, const HelperConfig& config);

    std::shared_ptr<Link> link_;
    HelperConfig config_;
};

}  // namespace quill
