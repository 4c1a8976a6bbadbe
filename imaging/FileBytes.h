#pragma once
// Reads whole files (or their first bytes) with errors that name the file and the cause.
#include <cstdint>
#include <string>

namespace quill {

class FileBytes {
public:
    static constexpr uint64_t kMaxFileBytes = 4ull << 30;

    // Fails for missing, unreadable, empty and oversized files.
    static bool Read(const std::string& path, std::string& out, std::string& error, uint64_t limit = kMaxFileBytes);
    // Lower-case extension without the dot; empty when there is none.
    static std::string Extension(const std::string& path);
    static std::string FileName(const std::string& path);
};

}  // namespace quill
