#pragma once
// The contract between the conversion pipeline and the codecs the module implements itself
// (formats this system's ImageMagick cannot read or write). A codec works on bytes in memory so
// that it can be fed from a file, a ZIP entry or a fuzzer alike.
#include <cstddef>
#include <cstdint>
#include <string>

#include "PixelBuffer.h"

namespace quill {

// Receives progress of a long operation. The tag begins with "Load/" or "Save/" (for example
// "Load/Image"); done grows from 0 to total. Returning false asks the codec to stop: it then
// fails with the error text "cancelled".
class CodecProgress {
public:
    virtual ~CodecProgress() = default;
    virtual bool Report(const char* tag, int64_t done, int64_t total) = 0;
};

// Limits every decoder checks before it allocates anything a header asks for.
struct DecodeLimits {
    uint64_t maxPixels = 1ull << 31;           // 2 gigapixels
    uint32_t maxDimension = 1u << 20;          // per side
    uint64_t maxBytes = 16ull << 30;           // decoded buffer, all planes together
    uint64_t maxCompositePixels = 1ull << 31;  // pixels all layers of a layered file may cover together
};

struct ProbeResult {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 8;  // bits per sample Decode will deliver (8 or 16), where the header tells
};

class IImageDecoder {
public:
    virtual ~IImageDecoder() = default;
    // Reads the header only. False with `error` set when the data is not a valid file of this kind.
    virtual bool Probe(const uint8_t* data, size_t size, ProbeResult& out, std::string& error) = 0;
    // Decodes the (first) image. `progress` may be null. False with `error` set on any failure;
    // `out` is then unspecified.
    virtual bool Decode(const uint8_t* data, size_t size, PixelBuffer& out, CodecProgress* progress, const DecodeLimits& limits,
                        std::string& error) = 0;
    // Something worth telling the user about the last successful Decode although it worked (an
    // embedded preview used instead of the raw data, a picture tone-mapped); empty when nothing.
    virtual std::string Notice() const { return {}; }
};

// A container around a file of another format (a ZIP holding a HEIC, a DIB lacking its BMP file
// header): yields that inner file, which the module then decodes by its own content.
class IImageUnwrapper {
public:
    virtual ~IImageUnwrapper() = default;
    // Replaces `out` with the inner file's bytes and `extensionHint` with its lower-case extension
    // ("heic", "jpg", "bmp", "svg"...). False with `error` set on failure.
    virtual bool Unwrap(const uint8_t* data, size_t size, std::string& out, std::string& extensionHint, std::string& error) = 0;
    // False for a file of the signature that is readable as it is (a FITS file whose image is not
    // tile-compressed), which is then read like any other.
    virtual bool Claims(const uint8_t*, size_t) const { return true; }
};

struct EncodeOptions {
    int quality = 100;      // 1..100; lossless codecs may use it to steer effort
    double densityPpi = 0;  // 0 = none to write
    int lumaSamplingH = 0;  // JPEG: the source JPEG's luma sampling factors, kept as they were;
    int lumaSamplingV = 0;  // 0 = chosen by quality
    uint64_t maxBytes = 0;  // memory an encoder may take for its working copies; 0 = no limit
};

class IImageEncoder {
public:
    virtual ~IImageEncoder() = default;
    // Appends the encoded file to `out`. False with `error` set on failure.
    virtual bool Encode(const PixelBuffer& image, const EncodeOptions& options, std::string& out, CodecProgress* progress,
                        std::string& error) = 0;
};

}  // namespace quill
