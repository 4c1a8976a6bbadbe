#pragma once
// Why an operation of the module failed, as a reason code with its values, so that the program
// can word it in the user's language. Worked out from the module's own failure text, which stays
// the full account (with the libraries' own words) for the error log and diagnostics.
//
// Form: the code on the first line, then one "key=value" line per value. Codes and their values:
//   open         the file cannot be opened or read (library: the system's words)
//   empty        the file holds no bytes
//   damaged      damaged, or not in the format its name says (format, library)
//   unsupported  no reader or writer for the format (format)
//   too-large    more pixels than the module takes (width, height)
//   budget       more memory than a conversion may use (budget; width, height when known)
//   memory       not enough memory or disk space (library)
//   blocked      the format is blocked for safety on this system (format)
//   timeout      the file took too long (seconds)
//   crashed      the image library stopped (library)
//   write        the output cannot be written (format, library)
//   cancelled    the operation was cancelled
//   other        anything else (library)
#include <string>

namespace quill {

class ErrorReason {
public:
    // `text` is the module's failure text; `sourceFormat` the source's extension in capitals and
    // `outputFormat` the format being written, either may be empty. Empty for an empty text.
    static std::string Of(const std::string& text, const std::string& sourceFormat, const std::string& outputFormat);
};

}  // namespace quill
