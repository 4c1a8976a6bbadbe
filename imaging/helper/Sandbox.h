#pragma once
// Locks a helper down before it parses anything: no new privileges, a file system reduced by
// Landlock to the helper's own folder (plus read-only system folders libraries load data from
// on demand), and a seccomp filter that refuses network sockets, starting programs, tracing and
// new processes. What the kernel lacks is left out and said so in the report.
#include <string>

namespace quill {

class Sandbox {
public:
    struct Status {
        bool noNewPrivs = false;
        int landlockAbi = 0;       // 0: not enforced
        bool landlockNet = false;  // TCP bind and connect refused by Landlock too (ABI 4 and later)
        bool seccomp = false;
        std::string problems;  // what could not be set up, and why
        // One line per protection, as `norvale-cli --sandbox-status` prints them.
        std::string Describe() const;
    };

    // The Landlock ABI the kernel offers (0: none).
    static int LandlockAbi();
    // `scratch` stays writable; `errorLog` (may be empty) stays open for appending; `moduleDir`
    // readable (our policy file).
    static Status LockDown(const std::string& scratch, const std::string& errorLog, const std::string& moduleDir);
    // The same for the process that starts the EMF converter (ProgramRunner): it may start
    // processes, but execute only `program` (where Landlock is there to say so).
    static void LockDownRunner(const std::string& scratch, const std::string& program);
};

}  // namespace quill
