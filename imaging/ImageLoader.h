#pragma once
// Turns the bytes of an image file into an ImageMagick image: our own codecs where registered
// (unwrapping containers first), ImageMagick otherwise. Dimensions are checked against the
// limits before any decoder allocates pixels.
#include <magick/MagickCore.h>

#include <string>

#include "CodecRegistry.h"
#include "ReadPlan.h"

namespace quill {

class ProgressRelay;

struct ImageFacts {
    std::string format;  // upper-case coder or codec name
    uint32_t width = 0;
    uint32_t height = 0;
};

// Smallest size, in the file's own orientation, the caller needs the pixels at. Decoders that
// can (JPEG) then decode at a reduced scale no smaller than this; zero means full size.
struct ScaleHint {
    uint32_t width = 0;
    uint32_t height = 0;
};

// What a header read tells about a file whose decoding was put off.
struct HeaderFacts {
    std::string format;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t channels = 3;
    OrientationType orientation = UndefinedOrientation;
};

class ImageLoader {
public:
    ImageLoader(ProgressRelay& relay, const CodecRegistry& registry)
        : relay_(relay)
        , registry_(registry) { }

    // First frame of the file at `path` whose bytes are given; null with `error` set.
    // `extension` is lower case without dot.
    Image* Load(const std::string& path, const std::string& bytes, const std::string& extension, std::string& error,
                ScaleHint hint = {});
    // True for files whose decoding may wait until the needed size is known (JPEG, which
    // ImageMagick decodes at 1/2, 1/4 or 1/8 scale much faster); `facts` then holds the header.
    bool CanDecodeLater(const std::string& bytes, const std::string& extension, HeaderFacts& facts);
    // Header facts only, no pixel decoding where the format allows.
    bool Probe(const std::string& bytes, const std::string& extension, ImageFacts& facts, std::string& error);

    static bool WithinLimits(uint64_t width, uint64_t height, std::string& error);
    // Decoder limits with the memory budget as the largest buffer.
    static DecodeLimits BudgetLimits();
    static bool Blank(Image* image);

private:
    static constexpr int kMaxNesting = 3;

    Image* LoadAt(const std::string& bytes, const std::string& extension, int depth, std::string& error);
    Image* LoadOwn(IImageDecoder& decoder, const std::string& name, const std::string& bytes, std::string& error);
    Image* LoadMagick(const std::string& bytes, const ReadPlan& plan, std::string& error);
    bool ProbeAt(const std::string& bytes, const std::string& extension, int depth, ImageFacts& facts, std::string& error);
    bool ProbeMagick(const std::string& bytes, const ReadPlan& plan, ImageFacts& facts, std::string& error);
    ImageInfo* NewReadInfo(const std::string& bytes, const ReadPlan& plan, ScaleHint hint = {});
    Image* ReadMagick(ImageInfo* info, const std::string& bytes, const ReadPlan& plan, ExceptionInfo* exception);
    static void DropEmptyAlpha(Image* image);
    static void DefineOpacity(Image* image);
    static void KeepPaletteDepth(Image* image);
    static void KeepSaneGamma(Image* image);
    static int BestIconEntry(const std::string& bytes, size_t listed);
    // An icon's directory before ImageMagick reads it: false, with the count and the limit in
    // `error`, when it lists more pictures than an icon holds.
    static bool IconDirectoryFits(const std::string& bytes, std::string& error);
    static constexpr size_t kMaxIconEntries = 256;
    static Image* KeepLargest(Image* list, const std::string& bytes);
    static void DropInvalidTextKeys(Image* image);
    static bool RefusedByOwnDecoder(const CodecRegistry::Match& match, const ReadPlan& plan);

    ScaleHint hint_;
    std::string path_;  // of the file being loaded; MPC reads its pixel cache file beside it
    ProgressRelay& relay_;
    const CodecRegistry& registry_;
};

}  // namespace quill
