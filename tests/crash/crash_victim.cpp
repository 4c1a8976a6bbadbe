// A process that starts crash capture the way the window program does, then crashes as its
// argument says:
//   worker-null   a null write in a worker thread (SIGSEGV)
//   abort         abort() on the main thread (SIGABRT)
//   terminate     an exception nobody catches (std::terminate, SIGABRT)
//   two-threads   two threads writing through null at the same moment (SIGSEGV)
//   overflow      endless recursion on the main thread (SIGSEGV on the alternate stack)
//   worker-overflow  endless recursion on a worker thread, which has no alternate stack
//   none          no crash: exit code 0
// Exit code 3 when crash capture did not start, 2 for an unknown argument.
#include "CrashCapture.h"

#include <cstdio>
#include <latch>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <thread>

namespace {

int* volatile g_null = nullptr;  // read at run time: the write really happens

void WriteThroughNull()
{
    *g_null = 1;
}

volatile bool g_deeper = true;  // keeps the recursion real for the compiler

int Recurse(int depth)
{
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    return g_deeper ? Recurse(depth + 1) + frame[0] : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // A crash on purpose needs no core file.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (!online::StartCrashCapture()) {
        std::fprintf(stderr, "%s\n", online::CrashCaptureFailure().toUtf8().constData());
        return 3;
    }
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "worker-null") {
        std::thread(WriteThroughNull).join();
    } else if (mode == "abort") {
        std::abort();
    } else if (mode == "terminate") {
        throw std::runtime_error("nobody catches this");
    } else if (mode == "two-threads") {
        std::latch ready(2);
        auto crash = [&ready] {
            ready.arrive_and_wait();
            WriteThroughNull();
        };
        std::thread first(crash);
        std::thread second(crash);
        first.join();
        second.join();
    } else if (mode == "overflow") {
        return Recurse(0);
    } else if (mode == "worker-overflow") {
        std::thread([] { Recurse(0); }).join();
    } else if (mode != "none") {
        return 2;
    }
    return 0;
}
