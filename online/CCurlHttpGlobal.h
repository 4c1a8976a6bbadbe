#pragma once
// Start and end of libcurl's process-wide state. The program starts it once and never ends it.
namespace online {

class CCurlHttpGlobal {
public:
    virtual ~CCurlHttpGlobal() = default;

    // Starts libcurl's global state once per process, under a process-wide lock; a failed start
    // is tried again by the next call.
    static bool globalInit();
    static bool globalCleanup();
};

}  // namespace online
