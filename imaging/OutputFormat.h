#pragma once
// The writable formats: the name the caller passes, the ImageMagick coder (or our own encoder)
// that writes it, and how the written file is confirmed.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill {

struct OutputFormat {
    std::string name;          // upper-case name from the output list, e.g. "PNG24"
    std::string magick;        // ImageMagick coder; empty when our own encoder writes it
    bool lossy = false;        // takes the quality setting
    std::string verifyMagick;  // coder that re-reads the header to confirm; empty: signature only
    std::string signature;     // leading bytes of files written by our own encoders
    std::string readBack;      // extension whose own decoder confirms the written size; empty: signature only

    // Case-insensitive lookup; nullopt for a name that is not writable.
    static std::optional<OutputFormat> Find(std::string_view name);
    // The program's 54 output formats, then the modern ones.
    static const std::vector<OutputFormat>& All();
    // AVIF, HEIC and JXL: written by our own encoders, offered after the 54.
    static const std::vector<OutputFormat>& Modern();
};

}  // namespace quill
