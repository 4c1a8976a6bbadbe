#pragma once
// Appends failures and warnings of the module to the error-log file given at start-up.
#include <mutex>
#include <string>

namespace quill {

class ErrorLog {
public:
    static ErrorLog& Instance();

    void SetPath(const std::string& path);
    void Error(const std::string& text) { Append("error", text); }
    void Warning(const std::string& text) { Append("warning", text); }
    void Info(const std::string& text) { Append("info", text); }

private:
    void Append(const char* level, const std::string& text);

    std::mutex mutex_;
    std::string path_;
};

}  // namespace quill
