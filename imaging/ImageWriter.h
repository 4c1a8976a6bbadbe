#pragma once
// Encodes an image in the chosen output format (ImageMagick, or our own encoder where this
// ImageMagick cannot write it) and stores it atomically, confirming the written header.
#include <magick/MagickCore.h>

#include <string>

#include "CodecRegistry.h"
#include "OutputFormat.h"
#include "QuillImageConvert.h"

namespace quill {

class ProgressRelay;

struct WriteSettings {
    OutputFormat format;
    int quality = 100;
    double densityPpi = 0;  // 0 keeps the image's own resolution
    int lumaSamplingH = 0;  // JPEG: luma sampling factors to keep (chroma at 1x1); 0 = ImageMagick's choice
    int lumaSamplingV = 0;
    QuillMetadataMode metadata = kMetadataKeepAll;
};

class ImageWriter {
public:
    ImageWriter(ProgressRelay& relay, const CodecRegistry& registry)
        : relay_(relay)
        , registry_(registry) { }

    bool Write(const Image* image, const WriteSettings& settings, const std::string& path, std::string& error);
    // The bytes Write would store, kept in memory (MPC, two files, is refused).
    bool Encode(const Image* image, const WriteSettings& settings, std::string& bytes, std::string& error);

    static constexpr size_t kIconSide = 256;

private:
    Image* Prepare(const Image* image, const WriteSettings& settings, std::string& error);
    bool EncodeMagick(Image* image, const WriteSettings& settings, std::string& bytes, std::string& error);
    static uint64_t EncoderAllowance(const Image* image, const PixelBuffer& pixels);
    bool EncodeOwn(Image* image, const WriteSettings& settings, std::string& bytes, std::string& error);
    bool WriteMpc(Image* image, const std::string& path, std::string& error);
    ImageInfo* NewWriteInfo(const WriteSettings& settings);
    bool Verify(const std::string& file, const WriteSettings& settings, const Image* image, std::string& error);
    bool VerifyOwn(const std::string& bytes, const OutputFormat& format, const Image* image, std::string& error);
    bool VerifyMagick(const std::string& file, const std::string& magick, const Image* image, std::string& error);

    ProgressRelay& relay_;
    const CodecRegistry& registry_;
};

}  // namespace quill
