#pragma once
// Writes a file so that its name never shows a partial image: the bytes go to a temporary
// file in the target folder, are flushed to disk and checked, then renamed over the target.
#include <functional>
#include <string>

namespace quill {

class AtomicWriter {
public:
    // Checks the finished temporary file; false with `error` set rejects it.
    using Verifier = std::function<bool(const std::string& tempPath, std::string& error)>;

    static bool Write(const std::string& target, const std::string& bytes, const Verifier& verify, std::string& error);
    // Creates an empty temporary file beside `target` (".name.XXXXXX" plus `suffix`, or
    // ".quill-XXXXXX" plus `suffix` where that would be longer than a name may be).
    // Told of each temporary file made here (ScratchFiles, in a helper: removed should the process
    // be killed).
    static void (*onTemporary)(const std::string& path);
    static std::string TempBeside(const std::string& target, const std::string& suffix, std::string& error);
    // Renames `temp` over `target` (the output name reserved for it) and flushes the folder entry.
    static bool Commit(const std::string& temp, const std::string& target, std::string& error);
    // Renames `temp` to `target` only if no file of that name exists (a companion file nobody
    // reserved: it may be the user's).
    static bool CommitNew(const std::string& temp, const std::string& target, std::string& error);
};

}  // namespace quill
