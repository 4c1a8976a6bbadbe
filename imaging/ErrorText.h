#pragma once
// Turns ImageMagick's exception codes into sentences a user can act on.
#include <magick/MagickCore.h>

#include <string>

namespace quill {

class ErrorText {
public:
    // `what` names the operation and file, e.g. "cannot read 'a.png'".
    static std::string FromMagick(const std::string& what, const ExceptionInfo* exception);
    static std::string TooLarge(uint64_t width, uint64_t height);
};

}  // namespace quill
