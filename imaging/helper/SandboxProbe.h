#pragma once
// Built into test builds only (NORVALE_SANDBOX_PROBE): while a locked-down helper reads a file,
// tries what a hostile file would want (read another local file, write beside the source, reach
// a local TCP server, start a program) and logs each outcome, for the tests to check that every
// attempt was refused.
#include <string>

namespace quill {

class SandboxProbe {
public:
    // Reads the targets from NORVALE_SANDBOX_PROBE ("home=FILE;port=N"); without it the probe
    // stays idle.
    static void Arm();
    // The attempts, while `source` is being read; each is logged as "sandbox probe: WHAT: refused
    // (reason)" or "sandbox probe: WHAT: ALLOWED".
    static void Run(const std::string& source);
};

}  // namespace quill
