#pragma once
// The process-wide crash handlers: SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT on an alternate
// signal stack, and a std::terminate handler that ends in abort. On the first crash the handler
// starts the reporter program with the crash's description and exception line, waits for it
// (at most kReporterTimeLimitSeconds), then ends the process with the original signal.
namespace catchhelper {

constexpr int kReporterTimeLimitSeconds = 30;

// Prepares everything the handler needs (reporter path, OS name, alternate stack of the calling
// thread) and installs the handlers. Later calls only give the calling thread its alternate
// stack. False when a handler could not be installed.
bool InstallCrashHandlers(const char* reporterPath, const char* sysName);

// An alternate signal stack for the calling thread (sigaltstack is per thread), so that even a
// stack overflow on it can be reported. Threads without one still report other crashes.
bool GiveThreadAlternateStack();

}  // namespace catchhelper
