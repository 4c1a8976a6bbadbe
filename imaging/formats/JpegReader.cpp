/*
 * Decodes a JPEG from memory to an 8-bit grey or RGB PixelBuffer with libjpeg. JpegErrors::Install
 * replaces libjpeg's exit on error with OnError, which formats the message and longjmps back to
 * the setjmp in Decode, while OnMessage only counts warnings. Decode reads the header, refuses
 * CMYK/YCCK and oversized images, then reads scanlines straight into the buffer.
 */
#include "JpegReader.h"

namespace quill {
namespace {

void OnError(j_common_ptr cinfo) {
    // cinfo->err points at base, the first member of JpegErrors, so the cast recovers the whole
    // struct with its jump buffer and message.
    auto* err = reinterpret_cast<JpegErrors*>(cinfo->err);
    cinfo->err->format_message(cinfo, err->message);
    longjmp(err->jump, 1);
}

// Warnings are not errors: counted, never printed.
void OnMessage(j_common_ptr cinfo, int level) {
    // libjpeg passes level -1 for warnings and 0 or more for trace messages, which are dropped.
    if (level < 0) ++cinfo->err->num_warnings;
}

}  // namespace

void JpegErrors::Install(jpeg_common_struct* cinfo) {
    cinfo->err = jpeg_std_error(&base);
    base.error_exit = OnError;
    base.emit_message = OnMessage;
}

bool JpegReader::Decode(const uint8_t* data, size_t size, PixelBuffer& out, const DecodeLimits& limits, std::string& error) {
    jpeg_decompress_struct cinfo{};
    JpegErrors err{};
    err.Install(reinterpret_cast<jpeg_common_struct*>(&cinfo));
    // setjmp returns nonzero only when OnError jumps back here; that path destroys the
    // decompressor too.
    if (setjmp(err.jump)) {
        error = std::string("JPEG decoding failed: ") + err.message;
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
        error = "JPEG in CMYK is not supported here";
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    const bool grey = cinfo.num_components == 1;
    cinfo.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    const uint64_t w = cinfo.image_width, h = cinfo.image_height;
    const uint32_t channels = grey ? 1 : 3;
    // Sizes are checked in 64 bits before jpeg_start_decompress, so no output buffer is made for
    // an image over the limits.
    if (w > limits.maxDimension || h > limits.maxDimension || w * h > limits.maxPixels || w * h * channels > limits.maxBytes) {
        error = "JPEG size " + std::to_string(w) + "x" + std::to_string(h) + " exceeds the decode limits";
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_start_decompress(&cinfo);
    out = PixelBuffer{};
    out.width = cinfo.output_width;
    out.height = cinfo.output_height;
    out.channels = channels;
    out.depth = out.significantBits = 8;
    out.data.resize(out.ByteSize());
    while (cinfo.output_scanline < cinfo.output_height) {
        // Each call writes one scanline into its row, at output_scanline × RowBytes.
        JSAMPROW row = out.data.data() + size_t(cinfo.output_scanline) * out.RowBytes();
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

}  // namespace quill
