/*
 * Builds a mark either by drawing text onto a transparent canvas or by reading an image file.
 * Render scales it to a share of the output's width, exports it as 8-bit RGBA with the opacity
 * folded into alpha, and places it on a three-by-three grid. The two Apply overloads take Render's
 * result and either composite it over every frame of an ImageMagick image list or blend it
 * straight into a PixelBuffer's 8- or 16-bit samples.
 */
#include "Watermark.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "ErrorText.h"
#include "FileBytes.h"

namespace quill {

namespace {

// These deleters let unique_ptr release ImageMagick objects on every early return.
struct ImageInfoDeleter {
    void operator()(ImageInfo* info) const { DestroyImageInfo(info); }
};
struct ImageDeleter {
    void operator()(Image* image) const { DestroyImageList(image); }
};
struct DrawDeleter {
    void operator()(DrawInfo* draw) const { DestroyDrawInfo(draw); }
};
using InfoPtr = std::unique_ptr<ImageInfo, ImageInfoDeleter>;
using ImagePtr = std::unique_ptr<Image, ImageDeleter>;
using DrawPtr = std::unique_ptr<DrawInfo, DrawDeleter>;

// The text on a transparent canvas, at a size that makes it about `width` pixels wide.
Image* TextImage(const std::string& text, uint32_t width, std::string& error) {
    InfoPtr info(AcquireImageInfo());
    DrawPtr draw(CloneDrawInfo(info.get(), nullptr));
    // The text is drawn as it is: no "%" escapes, no "@file" (ImageMagick reads neither here,
    // and the drawing never goes through a coder).
    CloneString(&draw->text, text.c_str());
    // The text is measured at 100 points on a 1x1 probe, then the size is rescaled in proportion:
    // 200 pixels wide at 100 points with 400 wanted gives 200 points.
    draw->pointsize = 100;
    TypeMetric metrics{};
    ImagePtr probe(AcquireImage(info.get()));
    probe->columns = probe->rows = 1;
    if (!GetTypeMetrics(probe.get(), draw.get(), &metrics) || metrics.width <= 0) {
        error = "cannot draw the watermark text (no font?)";
        return nullptr;
    }
    draw->pointsize = std::clamp(100.0 * double(width) / metrics.width, 4.0, 2000.0);
    GetTypeMetrics(probe.get(), draw.get(), &metrics);
    // The outline grows with the text, at least one pixel, and the canvas leaves twice its width
    // on every side so the stroke is not clipped.
    const double outline = std::max(1.0, draw->pointsize / 24);
    const auto columns = size_t(std::ceil(metrics.width + 4 * outline)), rows = size_t(std::ceil(metrics.height + 4 * outline));
    MagickPixelPacket transparent;
    GetMagickPixelPacket(probe.get(), &transparent);
    // Opacity here counts transparency, so QuantumRange leaves the canvas fully clear.
    transparent.opacity = QuantumRange;
    transparent.matte = MagickTrue;
    ImagePtr canvas(NewMagickImage(info.get(), columns, rows, &transparent));
    if (!canvas) {
        error = "cannot make the watermark canvas";
        return nullptr;
    }
    SetImageAlphaChannel(canvas.get(), ActivateAlphaChannel);
    QueryColorDatabase("white", &draw->fill, &canvas->exception);
    QueryColorDatabase("#000000A0", &draw->stroke, &canvas->exception);
    draw->stroke_width = outline;
    char offset[64];
    // The geometry places the text's baseline, so the ascent is added to bring its top down to the
    // padding.
    std::snprintf(offset, sizeof offset, "+%.0f+%.0f", 2 * outline, 2 * outline + metrics.ascent);
    CloneString(&draw->geometry, offset);
    if (!AnnotateImage(canvas.get(), draw.get())) {
        error = ErrorText::FromMagick("cannot draw the watermark text", &canvas->exception);
        return nullptr;
    }
    // The caller takes ownership of the canvas.
    return canvas.release();
}

// Read as bytes (in a helper, through the file the program passed: it opens no path itself) and
// recognised by its content alone, so that a name such as "text:notes.txt" names a file, never a
// coder.
Image* FileImage(const std::string& path, std::string& error) {
    std::string bytes;
    if (!FileBytes::Read(path, bytes, error)) {
        error = "cannot read the watermark image '" + FileBytes::FileName(path) + "': " + error;
        return nullptr;
    }
    InfoPtr info(AcquireImageInfo());
    ExceptionInfo* exception = AcquireExceptionInfo();
    Image* image = BlobToImage(info.get(), bytes.data(), bytes.size(), exception);
    if (!image) error = ErrorText::FromMagick("cannot read the watermark image '" + FileBytes::FileName(path) + "'", exception);
    DestroyExceptionInfo(exception);
    // Only the first frame of a multi-frame file is kept.
    if (image && image->next) DestroyImageList(image->next), image->next = nullptr;
    return image;
}

}  // namespace

bool Watermark::Valid(const WatermarkStyle& style, std::string& error) {
    if (style.position < 0 || style.position > 8 || style.marginPct < 0 || style.marginPct > 50 || style.opacityPct < 1 ||
        style.opacityPct > 100 || style.sizePct < 1 || style.sizePct > 100) {
        error = "watermark settings out of range";
        return false;
    }
    return true;
}

bool Watermark::Render(const WatermarkStyle& style, uint32_t width, uint32_t height, Mark& mark, std::string& error) {
    if (!Valid(style, error)) return false;
    // The target width is sizePct of the output's width, at least 1 pixel: 20% of 1000 is 200.
    const auto wanted = uint32_t(std::max<uint64_t>(1, uint64_t(width) * uint64_t(style.sizePct) / 100));
    ImagePtr source(style.text.empty() ? FileImage(style.imagePath, error) : TextImage(style.text, wanted, error));
    if (!source) return false;
    // Scaled to the width asked for, never taller than the output.
    double scale = double(wanted) / double(source->columns);
    // Height caps the scale: a 400x200 source wanted 200 wide on a 60-high output scales by
    // min(0.5, 0.3) = 0.3, giving 120x60.
    scale = std::min(scale, double(height) / double(source->rows));
    const auto columns = size_t(std::max(1.0, std::round(double(source->columns) * scale)));
    const auto rows = size_t(std::max(1.0, std::round(double(source->rows) * scale)));
    ExceptionInfo* exception = AcquireExceptionInfo();
    ImagePtr scaled(ResizeImage(source.get(), columns, rows, LanczosFilter, 1.0, exception));
    if (!scaled) {
        error = ErrorText::FromMagick("cannot scale the watermark", exception);
        DestroyExceptionInfo(exception);
        return false;
    }
    // Converted so the exported RGBA bytes are sRGB whatever the source's colourspace.
    TransformImageColorspace(scaled.get(), sRGBColorspace);
    mark.width = uint32_t(columns);
    mark.height = uint32_t(rows);
    mark.rgba.assign(columns * rows * 4, 0);
    const bool exported =
        ExportImagePixels(scaled.get(), 0, 0, columns, rows, "RGBA", CharPixel, mark.rgba.data(), exception) != MagickFalse;
    DestroyExceptionInfo(exception);
    if (!exported) {
        error = "cannot read the watermark's pixels";
        return false;
    }
    // Opacity scales alpha with rounding: 255 at 50% gives (12750 + 50) / 100 = 128.
    for (size_t i = 3; i < mark.rgba.size(); i += 4) mark.rgba[i] = uint8_t((mark.rgba[i] * style.opacityPct + 50) / 100);
    // The margin is a share of the shorter side; position counts left to right, top to bottom, so
    // 0 is top-left, 4 centre and 8 bottom-right. A full-width mark placed on the far side gets a
    // negative offset.
    const int64_t margin = int64_t(std::min(width, height)) * style.marginPct / 100;
    const int column = style.position % 3, row = style.position / 3;
    const auto place = [margin](int where, int64_t outer, int64_t inner) {
        return where == 0 ? margin : where == 1 ? (outer - inner) / 2 : outer - inner - margin;
    };
    mark.x = place(column, width, mark.width);
    mark.y = place(row, height, mark.height);
    return true;
}

bool Watermark::Apply(const WatermarkStyle& style, Image* image, std::string& error) {
    if (!image) return false;
    Mark mark;
    if (!Render(style, uint32_t(image->columns), uint32_t(image->rows), mark, error)) return false;
    ExceptionInfo* exception = AcquireExceptionInfo();
    ImagePtr over(ConstituteImage(mark.width, mark.height, "RGBA", CharPixel, mark.rgba.data(), exception));
    DestroyExceptionInfo(exception);
    if (!over) {
        error = "cannot make the watermark image";
        return false;
    }
    // The same mark, sized from the first frame, goes at the same offset on every frame; a failure
    // stops the loop with earlier frames already marked.
    for (Image* frame = image; frame; frame = frame->next) {
        if (!CompositeImage(frame, OverCompositeOp, over.get(), ssize_t(mark.x), ssize_t(mark.y))) {
            error = ErrorText::FromMagick("cannot draw the watermark", &frame->exception);
            return false;
        }
    }
    return true;
}

bool Watermark::Apply(const WatermarkStyle& style, PixelBuffer& pixels, std::string& error) {
    Mark mark;
    if (!Render(style, pixels.width, pixels.height, mark, error)) return false;
    const uint32_t channels = pixels.channels;
    // Samples above 8 bits are handled as 16-bit, and the mark's colours are stretched to that
    // range before blending.
    const bool wide = pixels.depth > 8;
    const double top = wide ? 65535.0 : 255.0;
    for (uint32_t my = 0; my < mark.height; ++my) {
        const int64_t y = mark.y + my;
        // Mark rows and columns falling outside the buffer are skipped, which also clips any
        // negative offset from Render.
        if (y < 0 || y >= int64_t(pixels.height)) continue;
        for (uint32_t mx = 0; mx < mark.width; ++mx) {
            const int64_t x = mark.x + mx;
            if (x < 0 || x >= int64_t(pixels.width)) continue;
            const uint8_t* m = &mark.rgba[(size_t(my) * mark.width + mx) * 4];
            const double a = m[3] / 255.0;
            if (a <= 0) continue;
            const size_t at = (size_t(y) * pixels.width + size_t(x)) * channels;
            // Buffers with fewer than 3 channels get the mark's Rec. 709 luma instead of its
            // colour.
            const double grey = 0.2126 * m[0] + 0.7152 * m[1] + 0.0722 * m[2];
            const uint32_t colours = channels >= 3 ? 3 : 1;
            for (uint32_t c = 0; c < colours; ++c) {
                const double over = (colours == 1 ? grey : m[c]) / 255.0 * top;
                if (wide) {
                    uint16_t& s = pixels.Samples16()[at + c];
                    s = uint16_t(std::lround(s * (1 - a) + over * a));
                } else {
                    uint8_t& s = pixels.data[at + c];
                    s = uint8_t(std::lround(s * (1 - a) + over * a));
                }
            }
            if (pixels.HasAlpha()) {  // the mark shows on transparent parts too
                // The alpha sample is taken to be the pixel's last channel.
                const size_t alpha = at + channels - 1;
                if (wide) {
                    uint16_t& s = pixels.Samples16()[alpha];
                    // Alpha is combined as in over-compositing: a fully transparent pixel under
                    // mark alpha 128 becomes 128 in 8 bits, so the mark stays visible.
                    s = uint16_t(std::lround(s + (top - s) * a));
                } else {
                    uint8_t& s = pixels.data[alpha];
                    s = uint8_t(std::lround(s + (top - s) * a));
                }
            }
        }
    }
    return true;
}

}  // namespace quill
