#pragma once
// Images made and inspected with ImageMagick for the imaging tests: photo-like pixels, EXIF
// orientation segments, reading a written file back, comparing two images.
#include <magick/MagickCore.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quill::test {

// An EXIF block holding only the orientation tag, as an APP1 segment.
inline std::string ExifApp1(uint16_t orientation) {
    const uint8_t tiff[] = {'I',  'I',  42, 0, 8, 0, 0, 0,                                              // header, first IFD at 8
                            1,    0,                                                                    // one entry
                            0x12, 0x01, 3,  0, 1, 0, 0, 0, uint8_t(orientation), 0, 0, 0, 0, 0, 0, 0};  // no next IFD
    std::string payload = std::string("Exif\0\0", 6) + std::string(reinterpret_cast<const char*>(tiff), sizeof tiff);
    const size_t length = payload.size() + 2;
    return std::string("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + payload;
}

// Smooth shading with texture at several scales, like a photograph, and nothing symmetric.
inline Image* PhotoLike(size_t width, size_t height) {
    std::vector<uint8_t> rgb(width * height * 3);
    for (size_t y = 0; y < height; ++y)
        for (size_t x = 0; x < width; ++x) {
            double u = double(x) / width, v = double(y) / height;
            double texture = 18 * std::sin(x * 0.21 + std::sin(y * 0.05) * 3) * std::cos(y * 0.17);
            uint8_t* p = &rgb[(y * width + x) * 3];
            p[0] = uint8_t(std::clamp(40 + 170 * u + texture, 0.0, 255.0));
            p[1] = uint8_t(std::clamp(30 + 150 * v * v + texture * 0.7, 0.0, 255.0));
            p[2] = uint8_t(std::clamp(200 - 120 * u * v + 30 * std::sin(u * 9) - texture * 0.5, 0.0, 255.0));
        }
    ExceptionInfo* exception = AcquireExceptionInfo();
    Image* image = ConstituteImage(width, height, "RGB", CharPixel, rgb.data(), exception);
    DestroyExceptionInfo(exception);
    return image;
}

inline Image* ReadBack(const std::filesystem::path& path) {
    ImageInfo* info = AcquireImageInfo();
    CopyMagickString(info->filename, path.c_str(), MaxTextExtent);
    ExceptionInfo* exception = AcquireExceptionInfo();
    Image* image = ReadImage(info, exception);
    DestroyExceptionInfo(exception);
    DestroyImageInfo(info);
    return image;
}

inline double Psnr(Image* a, Image* b) {
    double psnr = 0;
    ExceptionInfo* exception = AcquireExceptionInfo();
    GetImageChannelDistortion(a, b, CompositeChannels, PeakSignalToNoiseRatioMetric, &psnr, exception);
    DestroyExceptionInfo(exception);
    return psnr;
}

}  // namespace quill::test
