#pragma once
// The files a write in progress has made that must not outlive this process: the empty output
// the program reserved for it, and the temporary files beside it. When the program that started
// this helper dies mid-write, nobody else knows of them; a signal handler removes them then.
#include <string>

namespace quill {

class ScratchFiles {
public:
    // The empty file reserved for the output being written: removed only while it is still that
    // same empty file (a finished output replaced it under the same name).
    static void AddReservation(const std::string& path);
    // A temporary file this process created: removed while the name still leads to that file.
    static void AddTemporary(const std::string& path);
    // The write has ended, one way or another: its files are no longer scratch.
    static void Clear();
    // The same for one file.
    static void Forget(const std::string& path);
    // Async-signal-safe: removes what is still scratch.
    static void RemoveAll();
    // Installs a handler for `signal` that removes what is still scratch, and ImageMagick's
    // temporary files, and ends the process.
    // Files are recorded only from then on: elsewhere nobody would remove them.
    static void RemoveOnSignal(int signal);
};

}  // namespace quill
