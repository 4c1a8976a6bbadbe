#pragma once
// Waiting for another process to end.
#include <sys/types.h>

namespace tovup {

// True once the process has ended (or never existed); false when it still runs after `timeoutMs`.
// Uses a process file descriptor where the kernel has them, else asks the process table.
bool WaitForProcessEnd(pid_t pid, int timeoutMs);

}  // namespace tovup
