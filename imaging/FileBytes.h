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
    // The first `count` bytes (the whole file when it is shorter); `fileSize` gets its length.
    static bool ReadHead(const std::string& path, size_t count, std::string& out, uint64_t& fileSize, std::string& error);
    // Lower-case extension without the dot; empty when there is none.
    static std::string Extension(const std::string& path);
    static std::string FileName(const std::string& path);

private:
    // Opens a non-empty regular file no larger than `limit`; -1 with `error` set otherwise.
    static int Open(const std::string& path, uint64_t limit, uint64_t& size, std::string& error);
    static size_t ReadUpTo(int fd, char* out, size_t count);
    static bool Load(const std::string& path, size_t count, uint64_t limit, std::string& out, uint64_t& fileSize,
                     std::string& error);
};

}  // namespace quill
