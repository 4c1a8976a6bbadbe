#pragma once
// Writes a MATLAB level 5 MAT-file holding the image as a uint8 array named "image"
// (height x width, or height x width x 3 for colour; alpha is dropped as MATLAB images have
// none). ImageMagick's MAT coder is never used: it ends the process on this system.
#include "ImageCodec.h"

namespace quill {

class MatWriter : public IImageEncoder {
public:
    bool Encode(const PixelBuffer& image, const EncodeOptions& options, std::string& out, CodecProgress* progress,
                std::string& error) override;

private:
    static void PutHeader(std::string& out);
    static void PutElement(std::string& out, uint32_t type, const std::string& payload);
    // Column-major planes, 8-bit samples.
    static bool Planes(const PixelBuffer& image, std::string& out, CodecProgress* progress);
};

}  // namespace quill
