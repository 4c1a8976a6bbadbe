/*
 * Turns a failure text into a reason code plus key=value lines by searching the text for known
 * phrases. The tests run in a fixed order and the first that fits decides the code, so a text that
 * matches several phrases gets the earliest code. Values come from regex captures or from
 * LibraryWords, which keeps the library's part of the text, flattened to one line.
 */
#include "ErrorReason.h"

#include <regex>
#include <vector>

namespace quill {
namespace {

bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

bool HasAny(const std::string& text, std::initializer_list<const char*> parts) {
    for (const char* part : parts)
        if (Has(text, part)) return true;
    return false;
}

std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

// The library's own words: the last parenthesised part, else what follows the last ": ".
std::string LibraryWords(const std::string& text) {
    // Used only when ')' is the last character: it scans back from there, counting nesting, to the
    // matching '('. Example: "cannot read 'a': damaged (bad (x) CRC)" gives "bad (x) CRC". With
    // unbalanced brackets or no final ')', the part after the last ": " is used, or else the whole
    // text.
    const size_t close = text.rfind(')');
    if (close != std::string::npos && close + 1 >= text.size()) {
        int depth = 0;
        for (size_t i = close + 1; i-- > 0;) {
            if (text[i] == ')') ++depth;
            if (text[i] == '(' && --depth == 0) return text.substr(i + 1, close - i - 1);
        }
    }
    const size_t colon = text.rfind(": ");
    return colon == std::string::npos ? text : text.substr(colon + 2);
}

}  // namespace

std::string ErrorReason::Of(const std::string& text, const std::string& sourceFormat, const std::string& outputFormat) {
    if (text.empty()) return {};
    std::vector<std::pair<std::string, std::string>> values;
    std::smatch match;
    // Adds width and height from the first "W x H" or "W × H" in the text. Example: "4000 × 3000"
    // gives width=4000 and height=3000.
    const auto size = [&] {
        static const std::regex side("(\\d+) ?(?:\u00d7|x) ?(\\d+)");
        if (std::regex_search(text, match, side)) values.insert(values.end(), {{"width", match[1]}, {"height", match[2]}});
    };
    // Computed before the chain because the blocked and unsupported codes use it to choose between
    // the output and the source format.
    const bool writing = HasAny(text,
                                {"cannot write", "cannot encode", "written", "cannot prepare the image for writing",
                                 "while saving", "output is not available", "no direct writer"});
    std::string code;
    if (HasAny(text, {"cancelled"})) {
        code = "cancelled";
    } else if (static const std::regex late("took longer than (\\d+) s"); std::regex_search(text, match, late)) {
        // Example: "took longer than 30 s" gives "timeout" followed by "seconds=30".
        code = "timeout";
        values.push_back({"seconds", match[1]});
    } else if (static const std::regex budget("(?:needed more than the|memory budget is) ([0-9.]+ [KMGT]?i?B)");
               std::regex_search(text, match, budget)) {
        code = "budget";
        values.push_back({"budget", match[1]});
        size();
    } else if (HasAny(text,
                      {"gigapixel limit", "pixels per side", "exceeds the side limit", "exceeds the limit",
                       "wider or taller than the limit"})) {
        code = "too-large";
        size();
    } else if (static const std::regex icon("lists (\\d+) pictures, more than the (\\d+)");
               std::regex_search(text, match, icon)) {
        code = "icon-entries";
        values.insert(values.end(), {{"count", match[1]}, {"limit", match[2]}});
    } else if (HasAny(text, {"not enough memory", "No space left", "no space left"})) {
        code = "memory";
        values.push_back({"library", OneLine(LibraryWords(text))});
    } else if (Has(text, "blocked for safety")) {
        code = "blocked";
        values.push_back({"format", writing ? outputFormat : sourceFormat});
    } else if (HasAny(text, {"image library stopped", "helper stopped"})) {
        code = "crashed";
        values.push_back({"library", OneLine(LibraryWords(text))});
    } else if (HasAny(text,
                      {"is not supported", "not an output format", "not available in this build",
                       "names a format this program reads", "no direct writer"})) {
        // "no direct writer" also counts as writing, but this test comes first. Such a text is
        // therefore unsupported, with the output format, and not write.
        code = "unsupported";
        values.push_back({"format", writing || Has(text, "output format") ? outputFormat : sourceFormat});
    } else if (writing) {
        code = "write";
        values.push_back({"format", outputFormat});
        values.push_back({"library", OneLine(LibraryWords(text))});
    } else if (Has(text, "is empty (0 bytes)")) {
        code = "empty";
    } else if (HasAny(text, {"cannot open", "not a regular file", "No such file", "Permission denied"})) {
        // Tested before damaged, so "not a regular file" gives open even though it also contains
        // "not a ".
        code = "open";
        values.push_back({"library", OneLine(LibraryWords(text))});
    } else if (HasAny(text,
                      {"cannot read", "damaged", "corrupt", "truncated", "not a ", "declares", "improper",
                       "insufficient image data", "end-of-file"})) {
        code = "damaged";
        values.push_back({"format", sourceFormat});
        values.push_back({"library", OneLine(LibraryWords(text))});
    } else {
        // Any unmatched text keeps the whole text, on one line, as its library value.
        code = "other";
        values.push_back({"library", OneLine(text)});
    }
    std::string reason = code;
    for (const auto& [key, value] : values) reason += "\n" + key + "=" + value;
    return reason;
}

}  // namespace quill
