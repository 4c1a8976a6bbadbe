#pragma once
// A FITS file whose image is tile-compressed (stored in a binary-table extension, as fpack and
// astropy write it, with GZIP, Rice, HCOMPRESS or PLIO tiles) becomes the plain FITS file of
// that image, which ImageMagick reads as any other ("fits" hint). cfitsio decompresses it.
#include <cstdint>
#include <string>

#include "ImageCodec.h"

namespace quill {

class FitsUnwrapper : public IImageUnwrapper {
public:
    bool Claims(const uint8_t* data, size_t size) const override;
    bool Unwrap(const uint8_t* data, size_t size, std::string& out, std::string& extensionHint, std::string& error) override;
};

}  // namespace quill
