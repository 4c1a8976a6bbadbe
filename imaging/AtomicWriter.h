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
    // Creates an empty temporary file beside `target` (".name.XXXXXX" plus `suffix`).
    static std::string TempBeside(const std::string& target, const std::string& suffix, std::string& error);
    // Renames `temp` over `target` and flushes the folder entry.
    static bool Commit(const std::string& temp, const std::string& target, std::string& error);
};

}  // namespace quill
