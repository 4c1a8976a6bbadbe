#pragma once
// Decodes a baseline or progressive JPEG to 8-bit grey or RGB with libjpeg. Used for the preview
// JPEG embedded in camera RAW files when LibRaw cannot develop the raw data itself.
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <string>

#include <jpeglib.h>

#include "ImageCodec.h"

namespace quill {

// libjpeg's error handling for our callers: a fatal error jumps back to the caller's
// setjmp(jump) with `message` set instead of exiting; warnings are only counted (num_warnings).
struct JpegErrors {
    jpeg_error_mgr base;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];

    void Install(jpeg_common_struct* cinfo);
};

class JpegReader {
public:
    static bool Decode(const uint8_t* data, size_t size, PixelBuffer& out, const DecodeLimits& limits, std::string& error);
};

}  // namespace quill
