/*
 * Turns SVG bytes into straight 8-bit RGBA pixels using librsvg and cairo. Probe and Decode share
 * the same path: reject a negative root width or height, parse from memory, take the natural size,
 * then fit it to the limits. Decode then estimates the filter work for the chosen canvas, renders
 * into a cairo ARGB32 surface and unpremultiplies into the PixelBuffer. Progress is reported as
 * steps 0, 1 and 2 of 2, and cancellation is checked before parsing and before rendering.
 */
#include "SvgDecoder.h"

#include "SvgFilterWork.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <cctype>
#include <string_view>
#include <memory>
#include <optional>

namespace quill {
namespace {

struct GObjectDeleter {
    void operator()(void* p) const { g_object_unref(p); }
};
struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using HandlePtr = std::unique_ptr<RsvgHandle, GObjectDeleter>;

// Takes ownership of the GError and frees it; the fallback is used when there is no error or it
// has no message.
std::string TakeError(GError* e, const char* fallback) {
    std::string text = e && e->message ? e->message : fallback;
    if (e) g_error_free(e);
    return text;
}

// Parses without a base location, so that no external file or URL can be loaded.
// librsvg reads a negative width or height of the root element as 100 %: the file's own size is
// invalid, so it is looked up in the root element's start tag.
bool StatesNegativeSize(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const size_t root = text.find("<svg");
    // Without a root tag or its closing '>', nothing is rejected here and librsvg judges the file.
    const size_t end = root == std::string_view::npos ? root : text.find('>', root);
    if (end == std::string_view::npos) return false;
    const std::string_view tag = text.substr(root, end - root);
    auto skipSpace = [&](size_t at) {
        while (at < tag.size() && std::isspace(uint8_t(tag[at]))) ++at;
        return at;
    };
    for (std::string_view name : {"width", "height"}) {
        for (size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
            // The tag begins with "<svg", so `at` is at least 4 and tag[at - 1] is in range.
            if (!std::isspace(uint8_t(tag[at - 1]))) continue;  // "stroke-width" and the like
            size_t next = skipSpace(at + name.size());
            if (next >= tag.size() || tag[next] != '=') continue;
            next = skipSpace(next + 1);
            if (next >= tag.size() || (tag[next] != '"' && tag[next] != '\'')) continue;
            // Space just inside the quote is skipped too, so width=" -5" is caught.
            next = skipSpace(next + 1);
            if (next < tag.size() && tag[next] == '-') return true;
        }
    }
    return false;
}

HandlePtr Load(const uint8_t* data, size_t size, std::string& error) {
    // An empty buffer or one over kMaxSvgBytes never reaches GIO.
    if (size == 0 || size > SvgDecoder::kMaxSvgBytes) {
        error = "SVG size " + std::to_string(size) + " bytes is empty or over the limit";
        return nullptr;
    }
    // With a null destroy function the stream neither copies nor frees the bytes, and it is
    // released when Load returns.
    std::unique_ptr<GInputStream, GObjectDeleter> stream(g_memory_input_stream_new_from_data(data, gssize(size), nullptr));
    GError* e = nullptr;
    HandlePtr handle(rsvg_handle_new_from_stream_sync(stream.get(), nullptr, RSVG_HANDLE_FLAGS_NONE, nullptr, &e));
    if (!handle) {
        error = "SVG parsing failed: " + TakeError(e, "unknown error");
        return nullptr;
    }
    // Fixes the conversion of physical units to pixels: 1in becomes 96 px.
    rsvg_handle_set_dpi(handle.get(), 96);
    return handle;
}

struct Extent {
    double width = 0;
    double height = 0;
};

// A width or height the file states but that is zero or negative is an invalid size (the result
// is {0, 0}), not a reason to pick a size of our own.
Extent NaturalSize(RsvgHandle* handle) {
    Extent s;
    gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
    RsvgLength width{}, height{};
    RsvgRectangle box{};
    rsvg_handle_get_intrinsic_dimensions(handle, &hasWidth, &width, &hasHeight, &height, &hasViewBox, &box);
    // The negated comparison also rejects NaN; width="0" yields {0, 0}, which FitSize then reports
    // as an invalid size.
    if ((hasWidth && !(width.length > 0)) || (hasHeight && !(height.length > 0))) return {};
    // Fails when the width or height cannot be resolved to pixels (for example percentages or no
    // size at all), which falls through to the viewBox and then to the default side.
    if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &s.width, &s.height) && s.width > 0 && s.height > 0) return s;
    if (hasViewBox && box.width > 0 && box.height > 0 && std::isfinite(box.width) && std::isfinite(box.height))
        return {box.width, box.height};
    return {SvgDecoder::kDefaultSide, SvgDecoder::kDefaultSide};
}

// Canvas pixels per user unit of the root element when the picture fills a w x h canvas.
double UserScale(RsvgHandle* handle, uint32_t w, uint32_t h) {
    gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
    RsvgLength width{}, height{};
    RsvgRectangle box{};
    rsvg_handle_get_intrinsic_dimensions(handle, &hasWidth, &width, &hasHeight, &height, &hasViewBox, &box);
    Extent user = NaturalSize(handle);
    // User units are the viewBox's when there is one. For example, a 0 0 100 50 viewBox on a
    // 400x200 canvas gives 4.
    if (hasViewBox && box.width > 0 && box.height > 0) user = {box.width, box.height};
    // When the aspect differs, the larger stretch is kept.
    return std::max(w / user.width, h / user.height);
}

// Filters are refused before rendering when they would take longer than any picture deserves:
// librsvg cannot be interrupted once it renders.
bool FilterWorkFits(const uint8_t* data, size_t size, uint32_t w, uint32_t h, double userScale, uint64_t limit,
                    std::string& error) {
    const std::optional<SvgFilterWork> work = EstimateSvgFilterWork(data, size, w, h, userScale);
    if (!work) return true;  // not XML: librsvg reports why
    if (work->tooDeep) {
        error = "SVG elements and references nest more than " + std::to_string(kSvgMaxNesting) + " levels deep";
        return false;
    }
    if (work->tooComplex) {
        error = "SVG reference cycles or stylesheets are too complex for this program to estimate the work of the filters";
        return false;
    }
    if (!(work->pixelOps > double(limit))) return true;
    // Values at or above 10^18 are not converted, keeping the uint64_t cast in range.
    auto count = [](double n) { return n < 1e18 ? "about " + std::to_string(uint64_t(n)) : std::string("over 10^18"); };
    const std::string uses = work->applications < 1e18 ? std::to_string(uint64_t(work->applications)) : "over 10^18";
    error = "SVG filters need " + count(work->pixelOps) + " pixel operations (" + uses + " filter application" +
        (uses == "1" ? "" : "s") + " on a " + std::to_string(w) + "x" + std::to_string(h) + " canvas), more than the " +
        std::to_string(limit) + " this program renders";
    return false;
}

// Whole pixels, scaled down (keeping the aspect) until within the side, pixel and byte limits.
bool FitSize(Extent s, double scale, const DecodeLimits& limits, uint32_t& w, uint32_t& h, std::string& error) {
    if (!(s.width > 0 && s.height > 0 && std::isfinite(s.width) && std::isfinite(s.height))) {
        error = "SVG has an invalid size (" + std::to_string(s.width) + " x " + std::to_string(s.height) + ")";
        return false;
    }
    s.width *= scale;
    s.height *= scale;
    // Caller limits can only tighten the class's own side cap.
    const double maxSide = std::min<double>(SvgDecoder::kMaxSide, limits.maxDimension);
    // Each RGBA pixel takes 4 bytes, so the byte limit also caps the pixel count.
    const double maxPixels = std::min<double>(double(limits.maxPixels), double(limits.maxBytes) / 4);
    // A single factor shrinks both sides, so the aspect is kept. Pixel count grows with the square
    // of the factor, hence the square root. For example, 32768x8192 under a 16384 side limit gets
    // 0.5, giving 16384x4096 if the pixel limit allows.
    double shrink = std::min({1.0, maxSide / s.width, maxSide / s.height});
    shrink = std::min(shrink, std::sqrt(maxPixels / (s.width * s.height)));
    // The small offset keeps rounding noise from adding a pixel (100.0000001 stays 100); the clamp
    // gives very thin pictures at least one pixel.
    w = uint32_t(std::clamp(std::ceil(s.width * shrink - 1e-6), 1.0, maxSide));
    h = uint32_t(std::clamp(std::ceil(s.height * shrink - 1e-6), 1.0, maxSide));
    return true;
}

// Cairo gives premultiplied native-endian ARGB; the pipeline wants straight RGBA bytes.
void CopyUnpremultiplied(cairo_surface_t* surface, PixelBuffer& out) {
    const uint8_t* base = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (uint32_t y = 0; y < out.height; ++y) {
        // Rows are read as 32-bit words, so native byte order resolves to A in the top byte and
        // then R, G, B.
        const auto* row = reinterpret_cast<const uint32_t*>(base + size_t(y) * size_t(stride));
        uint8_t* dst = out.data.data() + size_t(y) * out.RowBytes();
        for (uint32_t x = 0; x < out.width; ++x, dst += 4) {
            const uint32_t p = row[x];
            const uint32_t a = p >> 24;
            const uint32_t c[3] = {(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF};
            // Rounded division by alpha: a=128, c=64 gives (16320+64)/128 = 128. The min keeps a
            // colour above its alpha from overflowing, and fully transparent pixels become zero.
            for (int i = 0; i < 3; ++i) dst[i] = uint8_t(a ? std::min<uint32_t>(255, (c[i] * 255 + a / 2) / a) : 0);
            dst[3] = uint8_t(a);
        }
    }
}

}  // namespace

bool SvgDecoder::Probe(const uint8_t* data, size_t size, ProbeResult& out, std::string& error) {
    // The comma expression stores the message and returns false. Probe uses default DecodeLimits
    // and skips the filter estimate.
    if (StatesNegativeSize(data, size)) return error = "SVG has an invalid size (a negative width or height)", false;
    HandlePtr handle = Load(data, size, error);
    if (!handle) return false;
    return FitSize(NaturalSize(handle.get()), scale_, DecodeLimits{}, out.width, out.height, error);
}

bool SvgDecoder::Decode(const uint8_t* data, size_t size, PixelBuffer& out, CodecProgress* progress, const DecodeLimits& limits,
                        std::string& error) {
    if (progress && !progress->Report("Load/Image", 0, 2)) return error = "cancelled", false;
    if (StatesNegativeSize(data, size)) return error = "SVG has an invalid size (a negative width or height)", false;
    HandlePtr handle = Load(data, size, error);
    if (!handle) return false;
    uint32_t w = 0, h = 0;
    if (!FitSize(NaturalSize(handle.get()), scale_, limits, w, h, error)) return false;
    // The estimate depends on the canvas size, so it can only run after FitSize.
    if (!FilterWorkFits(data, size, w, h, UserScale(handle.get(), w, h), limits.maxCompositePixels, error)) return false;
    if (progress && !progress->Report("Load/Image", 1, 2)) return error = "cancelled", false;

    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(w), int(h)));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        error = "cannot allocate a " + std::to_string(w) + "x" + std::to_string(h) + " SVG canvas";
        return false;
    }
    {
        std::unique_ptr<cairo_t, CairoDeleter> cr(cairo_create(surface.get()));
        const RsvgRectangle viewport{0, 0, double(w), double(h)};
        GError* e = nullptr;
        if (!rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &e)) {
            error = "SVG rendering failed: " + TakeError(e, "unknown error");
            return false;
        }
    }
    // Cairo requires a flush before its pixel data is accessed directly.
    cairo_surface_flush(surface.get());
    // `out` is replaced only here, so a failure earlier leaves the caller's buffer untouched.
    out = PixelBuffer{};
    out.width = w;
    out.height = h;
    out.channels = 4;
    out.data.resize(out.ByteSize());
    CopyUnpremultiplied(surface.get(), out);
    // The final report cannot cancel; its result is ignored.
    if (progress) progress->Report("Load/Image", 2, 2);
    return true;
}

}  // namespace quill
