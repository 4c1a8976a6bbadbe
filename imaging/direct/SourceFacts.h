#pragma once
// What a header read tells about a file the direct codecs can decode, before any pixel work.
#include <cstdint>
#include <string>

namespace quill {

enum class SourceKind { Jpeg, Png, Tiff, Heif };

struct SourceFacts {
    SourceKind kind = SourceKind::Jpeg;
    std::string format;  // the name reported for the file: "JPEG", "PNG", "TIFF", "HEIF"
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t channels = 3;  // 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA, as decoded
    uint32_t depth = 8;     // bits per sample in the file: 8 or 16
    int orientation = 1;    // EXIF orientation (1..8) the pixels still need to be turned upright
    int lumaSamplingH = 0;  // luma sampling factors a JPEG output keeps (JPEG and HEIF sources); 0 otherwise
    int lumaSamplingV = 0;
    bool ownReaderOnly = false;  // ImageMagick reads this layout wrongly: every output decodes it here
};

}  // namespace quill
