#pragma once
// One conversion job: the IImgConvert the program drives, one instance per task and thread.
#include <magick/MagickCore.h>

#include <optional>
#include <string>

#include "DirectPath.h"
#include "ImageLoader.h"
#include "ImageWriter.h"
#include "OutputFormat.h"
#include "ProgressRelay.h"
#include "SizeSampler.h"
#include "Watermark.h"
#include "QuillImageConvert.h"

namespace quill {

class ImgConvert final : public IImgConvert {
public:
    explicit ImgConvert(const CodecRegistry& registry = CodecRegistry::Builtin());
    ~ImgConvert();
    ImgConvert(const ImgConvert&) = delete;
    ImgConvert& operator=(const ImgConvert&) = delete;

    void RegisterMonitor(int stage, IMonitorProgress* monitor) override;
    bool PostReadStep() override;
    bool SetFormat(const char* formatName) override;
    bool ReadImage(const char* path) override;
    bool ProbeImage(CImgInfo* info, const char* path, int reserved1, int reserved2) override;
    bool WriteImage(const char* path) override;
    bool SetQuality(int quality, const char* formatName, int extra) override;
    bool Resize(uint32_t width, uint32_t height) override;
    bool SetDensity(double dpi, int unit) override;
    CImgInfo* GetImageInfo() override;
    const char* GetLastErrorText() override;
    // What the next writes keep of the source's metadata; false for an unknown mode.
    bool SetMetadataMode(int mode);
    // The mark the next writes draw over the image (none when `style` is empty).
    bool SetWatermark(const WatermarkStyle& style);
    // The bytes WriteImage would write now, from a mosaic of tiles of the image (SizeSampler);
    // writes nothing.
    bool EstimateBytes(uint64_t& bytes);

private:
    static constexpr size_t kProbeHead = 256 * 1024;

    bool Fail(const std::string& text);
    bool Succeed();
    void ReplaceImage(Image* image);
    static void FillInfo(CImgInfo& info, uint64_t fileSize, const std::string& format, uint32_t width, uint32_t height);
    void ResetOrientationTag();
    bool TurnUpright();
    bool DecodeDeferred(ScaleHint hint);
    ScaleHint HintFor(uint32_t width, uint32_t height) const;
    std::optional<SourceFacts> DirectSource(const std::string& bytes, const std::string& extension,
                                            const std::string& path = {}) const;
    bool ResizeDirect(uint32_t width, uint32_t height);
    bool ResizeMagick(uint32_t width, uint32_t height);
    // Decodes a direct source into upright pixels with their metadata filtered; Magick when it
    // must go through ImageMagick after all (then image_ or deferred_ holds it).
    enum class DirectRoute { Pixels, Magick, Failed };
    DirectRoute DecodeDirect(PixelBuffer& pixels, DirectTarget target);
    EncodeOptions DirectOptions(const PixelBuffer& pixels) const;
    bool DecodeForMagick();
    Image* MagickMosaic(const SizeSampler::Plan& plan, bool corner, std::string& error);
    bool WriteDirect(const std::string& path, DirectTarget target);
    bool WriteMagick(const std::string& path);
    bool Store(const std::string& path, const std::string& bytes, uint32_t width, uint32_t height);

    // A file read only as far as its header: decoded when pixels are first needed, at a
    // reduced scale when a resize to a known size comes first.
    struct Deferred {
        std::string path;
        std::string bytes;
        std::string extension;
        HeaderFacts header;
        std::optional<SourceFacts> direct;  // set when the direct decoders read this file
        int scale = 1;                      // JPEG decoding scale a resize asked for
        bool upright = false;               // PostReadStep came before the pixels existed
    };
    bool DecodeOwnTiff(const Deferred& file);

    const CodecRegistry& registry_;
    ProgressRelay relay_;
    ImageLoader loader_;
    ImageWriter writer_;
    Image* image_ = nullptr;
    std::optional<Deferred> deferred_;
    std::optional<OutputFormat> format_;
    int quality_ = 100;
    double densityPpi_ = 0;
    // A HEIF source's chroma subsampling, kept by JPEG outputs on every route (JPEG sources keep
    // theirs through the JPEG decoder's facts and ImageMagick's own reader).
    int heifSamplingH_ = 0, heifSamplingV_ = 0;
    QuillMetadataMode metadata_ = kMetadataKeepAll;
    WatermarkStyle watermark_;
    bool marked_ = false;  // image_ carries the mark already (a second write must not add another)
    CImgInfo info_{};
    std::string lastError_;
};

}  // namespace quill
