/*
 * Appends lines of the form "YYYY-mm-dd HH:MM:SS [level] text", in local time, to the file set by
 * SetPath; nothing is written while the path is empty.
 */
#include "ErrorLog.h"

#include <cstdio>
#include <ctime>

namespace quill {

ErrorLog& ErrorLog::Instance() {
    static ErrorLog log;
    return log;
}

void ErrorLog::SetPath(const std::string& path) {
    std::lock_guard lock(mutex_);
    path_ = path;
}

void ErrorLog::Append(const char* level, const std::string& text) {
    std::lock_guard lock(mutex_);
    if (path_.empty()) return;
    // The file is opened and closed for each line under the mutex, so a new path applies at once.
    // A file that cannot be opened drops the line silently.
    FILE* file = std::fopen(path_.c_str(), "ab");
    if (!file) return;
    char stamp[32];
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::fprintf(file, "%s [%s] %s\n", stamp, level, text.c_str());
    std::fclose(file);
}

}  // namespace quill
