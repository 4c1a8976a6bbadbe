/*
 * Turns an ImageMagick exception into one English sentence by recognising known phrases in its
 * reason and replacing them with the module's wording. FromMagick puts what was being done in
 * front, as "what: explanation". Several of these wordings are phrases ErrorReason looks for, as
 * is the "gigapixel limit" in TooLarge.
 */
#include "ErrorText.h"

#include <cstring>

namespace quill {
namespace {

bool Contains(const char* text, const char* part) { return text && std::strstr(text, part); }

std::string Explain(const ExceptionInfo* e) {
    const char* reason = e ? e->reason : nullptr;
    // A null exception or an empty reason still yields text, so FromMagick always returns a
    // sentence.
    if (!reason || !*reason) return "the image library gave no reason";
    if (Contains(reason, "cache resources exhausted") || Contains(reason, "memory allocation failed"))
        return "not enough memory or disk space for an image this large";
    if (Contains(reason, "width or height exceeds limit")) return "the image is wider or taller than the limit of 262144 pixels";
    if (Contains(reason, "not allowed by the security policy")) return "this format is blocked for safety on this system";
    if (Contains(reason, "no decode delegate") || Contains(reason, "no encode delegate")) return "this format is not supported";
    // The checks run in order and the first match wins; for these two cases the library's reason
    // is kept in brackets.
    if (Contains(reason, "improper image header") || Contains(reason, "not a ") || Contains(reason, "corrupt") ||
        Contains(reason, "insufficient image data") || Contains(reason, "unexpected end-of-file"))
        return std::string("the file is damaged or not in the format its name says (") + reason + ")";
    if (Contains(reason, "No such file") || Contains(reason, "unable to open"))
        return std::string("the file cannot be opened (") + reason + ")";
    std::string text = reason;
    // An unrecognised reason is passed through, with the exception's description added in brackets
    // when there is one.
    if (e->description && *e->description) text += std::string(" (") + e->description + ")";
    return text;
}

}  // namespace

std::string ErrorText::FromMagick(const std::string& what, const ExceptionInfo* exception) {
    return what + ": " + Explain(exception);
}

std::string ErrorText::TooLarge(uint64_t width, uint64_t height) {
    return "image is " + std::to_string(width) + " \u00d7 " + std::to_string(height) + " pixels, more than the 2 gigapixel limit";
}

}  // namespace quill
