#pragma once
// PNG files decoded to 8-bit RGBA for pixel comparisons, straight from libpng and without any
// gamma or colour handling, so a test sees the samples the file stores.
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace quill::test {

struct RgbaImage {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;  // straight alpha
};

// False with `error` set when the file is not a readable PNG.
inline bool ReadPngRgba(const std::string& path, RgbaImage& out, std::string& error) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return error = "cannot open " + path, false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return error = "libpng cannot read " + path, false;
    }
    png_init_io(png, file);
    png_set_user_limits(png, 1u << 20, 1u << 20);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    out.width = png_get_image_width(png, info);
    out.height = png_get_image_height(png, info);
    out.rgba.assign(size_t(out.width) * out.height * 4, 0);
    rows.resize(out.height);
    for (uint32_t y = 0; y < out.height; ++y) rows[y] = out.rgba.data() + size_t(y) * out.width * 4;
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return true;
}

// How far two images of the same size differ, on premultiplied samples (fully transparent
// pixels are equal whatever colour they carry).
struct PixelDifference {
    int maximum = 0;  // largest difference of one sample, 0..255
    double mean = 0;  // mean absolute difference per sample
};

inline PixelDifference Compare(const RgbaImage& a, const RgbaImage& b) {
    PixelDifference d;
    double total = 0;
    for (size_t i = 0; i < a.rgba.size(); i += 4) {
        for (size_t c = 0; c < 4; ++c) {
            auto pre = [&](const RgbaImage& m) {
                return c == 3 ? int(m.rgba[i + 3]) : int(std::lround(m.rgba[i + c] * m.rgba[i + 3] / 255.0));
            };
            int diff = std::abs(pre(a) - pre(b));
            d.maximum = std::max(d.maximum, diff);
            total += diff;
        }
    }
    d.mean = a.rgba.empty() ? 0 : total / double(a.rgba.size());
    return d;
}

}  // namespace quill::test
