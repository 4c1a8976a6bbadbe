/*
 * Converts decoded BPG sample planes into interleaved output pixels, one row at a time. Convert
 * checks that the planes cover the picture, sizes the PixelBuffer, then drives a Converter row by
 * row, checking progress every 64 rows. Converter joins two ChromaRow upsamplers (Cb and Cr) with
 * the luma plane and the optional fourth plane. It maps each pixel through range scaling and the
 * colour-space transform, applies the W or alpha plane, and passes values to PixelWriter, which
 * clamps and rounds at the output depth. Each ChromaRow filters vertically into a chroma-width
 * scratch row, then horizontally to the picture width.
 */
#include "BpgColorConverter.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace quill::bpg {

namespace {

// Rows between progress calls; Convert reports at rows 0, 64, 128 and so on, then once with the
// full height.
constexpr uint32_t kProgressRows = 64;

// Coefficients of one conversion: sample value -> output scale, for luma and for chroma.
struct Scales {
    float outMax;
    float lumaOffset;  // subtracted before scaling (black level)
    float lumaScale;
    float chromaMid;
    float chromaScale;
    float alphaScale;
};

Scales MakeScales(const BpgHeader& h, float outMax) {
    const float full = float((1u << h.bitDepth) - 1);
    // Example: at 10 bits one 8-bit level is 4, so limited range uses a black level of 64 and a
    // luma span of 219 × 4 = 876.
    const float unit = float(1u << (h.bitDepth - 8));  // one 8-bit level at this depth
    Scales s{};
    s.outMax = outMax;
    s.chromaMid = float(1u << (h.bitDepth - 1));
    s.alphaScale = outMax / full;
    if (h.limitedRange) {
        s.lumaOffset = 16 * unit;
        // Example at 8 bits with 255 output: luma 235 maps to (235 - 16) × 255 / 219 = 255, the
        // top of the output.
        s.lumaScale = outMax / (219 * unit);
        s.chromaScale = outMax / (224 * unit);
    } else {
        s.lumaOffset = 0;
        s.lumaScale = outMax / full;
        s.chromaScale = outMax / full;
    }
    return s;
}

struct YCbCrMatrix {
    float crToR, cbToG, crToG, cbToB;
};

YCbCrMatrix MatrixFor(ColorSpace space) {
    float kr = 0.299f, kb = 0.114f;
    if (space == ColorSpace::YCbCrBt709) kr = 0.2126f, kb = 0.0722f;
    if (space == ColorSpace::YCbCrBt2020) kr = 0.2627f, kb = 0.0593f;
    const float kg = 1 - kr - kb;
    // Example for BT.601 (kr 0.299, kb 0.114, kg 0.587): crToR 1.402, cbToG about 0.344, crToG
    // about 0.714, cbToB 1.772.
    return {2 * (1 - kr), 2 * kb * (1 - kb) / kg, 2 * kr * (1 - kr) / kg, 2 * (1 - kb)};
}

// Interpolation filters of the HEVC standard (sums of 64): chroma samples sit at quarter
// positions between luma samples when centred (JPEG siting) and at half positions between
// odd luma columns when co-sited (MPEG-2 siting). Longer filters than bilinear keep the
// saturated edges that chroma subsampling blurs.
struct Filter {
    int first;  // offset of the first tap from the nearest chroma sample at or before
    int count;
    int taps[8];
};
constexpr Filter kQuarterBefore = {-3, 7, {1, -5, 17, 58, -10, 4, -1}};  // position k - 1/4
constexpr Filter kQuarterAfter = {-3, 7, {-1, 4, -10, 58, 17, -5, 1}};   // position k + 1/4
// Every tap set sums to 64, so dividing by 64 keeps flat areas unchanged. Index 3 of each set
// lands on chroma sample k, and kHalf's two 40s weigh samples k and k + 1 equally.
constexpr Filter kHalf = {-3, 8, {-1, 4, -11, 40, 40, -11, 4, -1}};      // position k + 1/2

// Upsamples one chroma plane to full picture resolution, one output row at a time.
class ChromaRow {
public:
    // column_ holds one chroma row at chroma width, and row_ holds the result at picture width.
    // Both are reused for every row, so the pointer that Compute returns is valid only until the
    // next call.
    ChromaRow(const SamplePlane& plane, uint32_t width, uint32_t shiftX, uint32_t shiftY, bool cosited)
        : plane_(plane)
        , width_(width)
        , shiftX_(shiftX)
        , shiftY_(shiftY)
        , cosited_(cosited)
        , column_(plane.width)
        , row_(width) { }

    const float* Compute(uint32_t y) {
        VerticalPass(y);
        HorizontalPass();
        return row_.data();
    }

private:
    // Out-of-range tap positions repeat the first or last sample. This relies on size being
    // non-zero, which Convert's plane checks guarantee.
    static uint32_t Clamp(int64_t i, uint32_t size) { return uint32_t(std::clamp<int64_t>(i, 0, int64_t(size) - 1)); }

    void VerticalPass(uint32_t y) {
        const uint32_t h = plane_.height;
        // Without vertical subsampling, picture row y reads chroma row y directly.
        if (!shiftY_) {
            const uint16_t* src = plane_.Row(Clamp(y, h));
            std::copy(src, src + plane_.width, column_.begin());
            return;
        }
        // Vertical filtering always uses the quarter filters, even for the co-sited formats,
        // because their co-siting is horizontal only. Even picture rows fall a quarter before
        // chroma row y / 2, odd rows a quarter after. Example: y = 5 uses kQuarterAfter on chroma
        // rows 2 - 3 to 2 + 3, and row -1 clamps to 0.
        const Filter& f = (y & 1) ? kQuarterAfter : kQuarterBefore;
        std::fill(column_.begin(), column_.end(), 0.0f);
        for (int t = 0; t < f.count; ++t) {
            const uint16_t* src = plane_.Row(Clamp(int64_t(y >> 1) + f.first + t, h));
            const float weight = f.taps[t] / 64.0f;
            for (uint32_t x = 0; x < plane_.width; ++x) column_[x] += weight * src[x];
        }
    }

    float Apply(const Filter& f, uint32_t k) const {
        float sum = 0;
        for (int t = 0; t < f.count; ++t) sum += f.taps[t] * column_[Clamp(int64_t(k) + f.first + t, plane_.width)];
        return sum / 64.0f;
    }

    void HorizontalPass() {
        if (!shiftX_) {
            // column_ is at least as wide as the picture here, because PlaneCovers checked the
            // chroma plane against the full width when there is no horizontal subsampling.
            std::copy(column_.begin(), column_.begin() + std::min<size_t>(column_.size(), width_), row_.begin());
            return;
        }
        for (uint32_t x = 0; x < width_; ++x) {
            const uint32_t k = x >> 1;
            // Co-sited chroma matches even columns exactly, so only odd columns are interpolated,
            // halfway between k and k + 1. Centred chroma needs quarter filters on both column
            // parities.
            if (cosited_) {
                row_[x] = (x & 1) ? Apply(kHalf, k) : column_[Clamp(k, plane_.width)];
            } else {
                row_[x] = Apply((x & 1) ? kQuarterAfter : kQuarterBefore, k);
            }
        }
    }

    const SamplePlane& plane_;
    uint32_t width_, shiftX_, shiftY_;
    bool cosited_;
    std::vector<float> column_;
    std::vector<float> row_;
};

struct Rgb {
    float r, g, b;
};

// Stores clamped, rounded samples at the output depth.
class PixelWriter {
public:
    PixelWriter(PixelBuffer& out, float maxValue)
        : out_(out)
        , maxValue_(maxValue) { }
    void Put(size_t index, float value) {
        // Adding 0.5 before the integer cast rounds to nearest. Clamping first keeps the cast in
        // range; at 16 bits, 65535 becomes 65535.5 and truncates back to 65535.
        const float rounded = std::clamp(value, 0.0f, maxValue_) + 0.5f;
        if (out_.depth == 8) {
            out_.data[index] = uint8_t(rounded);
        } else {
            out_.Samples16()[index] = uint16_t(rounded);
        }
    }

private:
    PixelBuffer& out_;
    float maxValue_;
};

class Converter {
public:
    Converter(const BpgHeader& h, const std::vector<SamplePlane>& colour, const SamplePlane* fourth, PixelBuffer& out)
        : h_(h)
        , colour_(colour)
        , fourth_(fourth)
        , out_(out)
        , scales_(MakeScales(h, h.bitDepth == 8 ? 255.0f : 65535.0f))
        , writer_(out, scales_.outMax)
        , matrix_(MatrixFor(h.colorSpace)) {
        if (colour.size() == 3) {
            const uint32_t fmt = h.ChromaFormatIdc();
            // The 4:2:0 and 4:2:2 formats halve chroma horizontally; only 4:2:0 halves it
            // vertically. 4:4:4 keeps both shifts at zero, so ChromaRow just copies.
            const uint32_t shiftX = fmt == 1 || fmt == 2 ? 1 : 0;
            const uint32_t shiftY = fmt == 1 ? 1 : 0;
            const bool cosited = h.pixelFormat == PixelFormat::Yuv420Mpeg2 || h.pixelFormat == PixelFormat::Yuv422Mpeg2;
            cb_.emplace(colour[1], h.width, shiftX, shiftY, cosited);
            cr_.emplace(colour[2], h.width, shiftX, shiftY, cosited);
        }
    }

    void ConvertRow(uint32_t y) {
        const uint16_t* luma = colour_[0].Row(y);
        const uint16_t* extra = fourth_ ? fourth_->Row(y) : nullptr;
        const float* cb = cb_ ? cb_->Compute(y) : nullptr;
        const float* cr = cr_ ? cr_->Compute(y) : nullptr;
        const uint32_t channels = out_.channels;
        // Output is interleaved, so a row starts at y × width × channels. Example: 3 channels at
        // width 100 put row 2 at index 600.
        size_t index = size_t(y) * h_.width * channels;
        for (uint32_t x = 0; x < h_.width; ++x, index += channels) {
            // Grey pictures carry their level in r; only that channel is written below.
            Rgb c = cb ? ToRgb(luma[x], cb[x], cr[x]) : Rgb{Luma(luma[x]), 0, 0};
            float alpha = scales_.outMax;
            if (extra) {
                // The fourth plane is scaled to the output range like alpha, whatever its role.
                const float w = std::round(extra[x] * scales_.alphaScale);
                if (h_.isCmyk) {
                    const float m = scales_.outMax;
                    // CMYK: each colour channel is multiplied by W / max, darkening by K. Example
                    // at 8 bits: W 128 and red 200 give 200 × 128 / 255, about 100.
                    const auto scale = [&](float v) { return std::clamp(v, 0.0f, m) * w / m; };
                    c = {scale(c.r), scale(c.g), scale(c.b)};
                } else {
                    alpha = w;
                    // Straight alpha leaves colour as decoded. Premultiplied colour is divided
                    // back out by the same alpha.
                    if (h_.premultiplied) c = Unpremultiply(c, alpha);
                }
            }
            if (cb) {
                writer_.Put(index, c.r);
                writer_.Put(index + 1, c.g);
                writer_.Put(index + 2, c.b);
            } else {
                writer_.Put(index, c.r);
            }
            // Alpha always goes in the last channel: index 1 for grey plus alpha, index 3 for
            // RGBA. CMYK files have no alpha flag, so they get none.
            if (h_.hasAlpha) writer_.Put(index + channels - 1, alpha);
        }
    }

private:
    float Luma(float y) const { return (y - scales_.lumaOffset) * scales_.lumaScale; }

    Rgb ToRgb(float y, float cb, float cr) const {
        const float mid = scales_.chromaMid;
        switch (h_.colorSpace) {
        case ColorSpace::Rgb:
            // The planes hold G, B, R, so Cr becomes red and Cb becomes blue. All three pass
            // through the luma range scaling.
            return {Luma(cr), Luma(y), Luma(cb)};
        case ColorSpace::YCgCo: {
            const float cg = cb - mid, co = cr - mid;
            // Inverse YCgCo: with t = Y - Cg, red is t + Co, green is Y + Cg, and blue is t - Co;
            // chroma is centred at half the sample range first.
            const float t = y - cg;
            return {Luma(t + co), Luma(y + cg), Luma(t - co)};
        }
        default: {
            const float l = Luma(y);
            // Results can leave the output range. Example at 8 bits, full range: Y 128 and Cr 255
            // give red 128 + 1.402 × 127, about 306, which PixelWriter clamps to 255.
            const float u = (cb - mid) * scales_.chromaScale;
            const float v = (cr - mid) * scales_.chromaScale;
            return {l + matrix_.crToR * v, l - matrix_.cbToG * u - matrix_.crToG * v, l + matrix_.cbToB * u};
        }
        }
    }

    Rgb Unpremultiply(Rgb c, float alpha) const {
        const float m = scales_.outMax;
        // With zero alpha the colour is unrecoverable; it is returned as white at full output.
        if (alpha <= 0) return {m, m, m};
        // Example at 8 bits: alpha 128 and stored 64 give 64 × 255 / 128 = 127.5, written as 128.
        // The result is capped at full scale.
        const auto one = [&](float v) { return std::min(std::clamp(v, 0.0f, m) * m / alpha, m); };
        return {one(c.r), one(c.g), one(c.b)};
    }

    const BpgHeader& h_;
    const std::vector<SamplePlane>& colour_;
    const SamplePlane* fourth_;
    PixelBuffer& out_;
    Scales scales_;
    PixelWriter writer_;
    YCbCrMatrix matrix_;
    std::optional<ChromaRow> cb_, cr_;  // empty for gray pictures
};

bool PlaneCovers(const SamplePlane& plane, uint32_t width, uint32_t height) {
    // A plane may be larger than needed, as long as its sample count matches its own size and it
    // reaches the requested width and height.
    return plane.width > 0 && plane.height > 0 && plane.samples.size() == size_t(plane.width) * plane.height &&
        plane.width >= width && plane.height >= height;
}

}  // namespace

uint32_t BpgColorConverter::OutputChannels(const BpgHeader& header) {
    // CMYK pictures have hasAlpha false, so they yield 3 channels; grey with alpha yields 2.
    const uint32_t base = header.pixelFormat == PixelFormat::Gray ? 1 : 3;
    return base + (header.hasAlpha ? 1 : 0);
}

bool BpgColorConverter::Convert(const BpgHeader& header, const std::vector<SamplePlane>& colour, const SamplePlane* fourth,
                                PixelBuffer& out, const RowProgress& progress, std::string& error) {
    const bool gray = header.pixelFormat == PixelFormat::Gray;
    const uint32_t fmt = header.ChromaFormatIdc();
    // Subsampled chroma rounds up. Example: width 101 at 4:2:0 needs 51 chroma columns, and height
    // 75 needs 38 rows.
    const uint32_t chromaWidth = fmt == 3 ? header.width : (header.width + 1) / 2;
    const uint32_t chromaHeight = fmt == 1 ? (header.height + 1) / 2 : header.height;
    // The plane count is checked before colour[0], colour[1] and colour[2] are indexed;
    // short-circuiting keeps those reads in range.
    const bool planesOk = colour.size() == (gray ? 1u : 3u) && PlaneCovers(colour[0], header.width, header.height) &&
        (gray || (PlaneCovers(colour[1], chromaWidth, chromaHeight) && PlaneCovers(colour[2], chromaWidth, chromaHeight))) &&
        (header.HasFourthPlane() == (fourth != nullptr)) && (!fourth || PlaneCovers(*fourth, header.width, header.height));
    if (!planesOk) {
        error =
            "decoded planes do not match the " + std::to_string(header.width) + "x" + std::to_string(header.height) + " picture";
        return false;
    }

    out.width = header.width;
    out.height = header.height;
    out.channels = OutputChannels(header);
    out.depth = header.bitDepth == 8 ? 8 : 16;
    out.significantBits = header.bitDepth;
    // The buffer is zero-filled before any row is converted, so a cancelled run leaves the
    // unconverted rows at zero.
    out.data.assign(out.ByteSize(), 0);

    Converter converter(header, colour, fourth, out);
    for (uint32_t y = 0; y < header.height; ++y) {
        if (progress && y % kProgressRows == 0 && !progress(y)) {
            error = "cancelled";
            return false;
        }
        converter.ConvertRow(y);
    }
    // A final report with the full height gives the caller a chance to cancel even after every row
    // is done.
    if (progress && !progress(header.height)) {
        error = "cancelled";
        return false;
    }
    return true;
}

}  // namespace quill::bpg
