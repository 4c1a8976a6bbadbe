/*
 * Writes a PixelBuffer as a level 5 MAT-file. Encode checks the image and builds the array flags,
 * dimensions, name and sample data as tagged elements. It wraps them in one miMATRIX element
 * written after the 128-byte header.
 */
#include "MatWriter.h"

#include <cstring>

namespace quill {
namespace {

constexpr uint32_t miINT8 = 1, miUINT8 = 2, miINT32 = 5, miUINT32 = 6, miMATRIX = 14;
constexpr uint32_t mxUINT8_CLASS = 9;

void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

}  // namespace

void MatWriter::PutHeader(std::string& out) {
    std::string text = "MATLAB 5.0 MAT-file, Platform: GLNX86, Created by: Norvale";
    // The 116-byte text, 8 subsystem bytes, 2 version bytes and 2 endian bytes make up the
    // 128-byte header.
    text.resize(116, ' ');
    out += text;
    out.append(8, '\0');                // no subsystem data
    out += std::string("\x00\x01", 2);  // version 0x0100, little-endian
    out += "IM";                        // endian indicator: reads back as "MI" on little-endian
}

void MatWriter::PutElement(std::string& out, uint32_t type, const std::string& payload) {
    PutU32(out, type);
    PutU32(out, uint32_t(payload.size()));
    out += payload;
    // Each element is padded to a multiple of 8 bytes: a 5-byte payload gets 3 zero bytes, and an
    // 8-byte payload gets none.
    out.append((8 - payload.size() % 8) % 8, '\0');
}

bool MatWriter::Planes(const PixelBuffer& image, std::string& out, CodecProgress* progress) {
    // Gray and gray-with-alpha give one plane. Three or four channels give three, and alpha is
    // left out.
    const uint32_t planes = image.channels <= 2 ? 1 : 3;
    const size_t bytes = image.BytesPerSample();
    out.reserve(size_t(image.width) * image.height * planes);
    for (uint32_t c = 0; c < planes; ++c) {
        for (uint32_t x = 0; x < image.width; ++x) {
            for (uint32_t y = 0; y < image.height; ++y) {
                // x is the outer loop and y the inner one, so samples come out column by column,
                // as MATLAB stores them. A 16-bit sample keeps its high byte: 0xABCD becomes 0xAB.
                size_t index = (size_t(y) * image.width + x) * image.channels + c;
                out.push_back(bytes == 2 ? char(image.Samples16()[index] >> 8) : char(image.data[index]));
            }
            // Progress is reported every 256 columns out of planes × width. If the callback
            // returns false, the encoding stops.
            if (progress && x % 256 == 0 &&
                !progress->Report("Save/Image", int64_t(c) * image.width + x, int64_t(planes) * image.width))
                return false;
        }
    }
    return true;
}

bool MatWriter::Encode(const PixelBuffer& image, const EncodeOptions&, std::string& out, CodecProgress* progress,
                       std::string& error) {
    const uint32_t planes = image.channels <= 2 ? 1 : 3;
    const uint64_t payload = uint64_t(image.width) * image.height * planes;
    if (image.width == 0 || image.height == 0 || image.channels < 1 || image.channels > 4 ||
        image.data.size() < image.ByteSize()) {
        error = "MAT: invalid image " + std::to_string(image.width) + "x" + std::to_string(image.height);
        return false;
    }
    // The bound leaves room below 2^32 for the other elements and padding inside the enclosing
    // matrix element, whose size is also 32-bit.
    if (payload > 0xFFFF0000ull) {  // element sizes are 32-bit
        error = "MAT: image of " + std::to_string(payload) + " samples exceeds the 4 GiB limit of the format";
        return false;
    }
    std::string flags, dims, name = "image", data;
    PutU32(flags, mxUINT8_CLASS);
    PutU32(flags, 0);
    // Height comes first because MATLAB dimensions are rows × columns.
    PutU32(dims, image.height);
    PutU32(dims, image.width);
    if (planes == 3) PutU32(dims, 3);
    if (!Planes(image, data, progress)) return error = "cancelled", false;

    std::string matrix;
    PutElement(matrix, miUINT32, flags);
    PutElement(matrix, miINT32, dims);
    PutElement(matrix, miINT8, name);
    PutElement(matrix, miUINT8, data);
    PutHeader(out);
    PutElement(out, miMATRIX, matrix);
    return true;
}

}  // namespace quill
