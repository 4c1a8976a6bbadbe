/*
 * Encodes a PixelBuffer as a single-frame, non-interlaced, lossless FLIF. The image is validated
 * and split into planes, with grey+alpha expanded to four. The plain header is serialized, and the
 * range coder then appends to the same string: the alpha flag and the default chance table flag;
 * an optional value compaction; YCoCg when all three colour planes vary; always Bounds; then the
 * end-of-transforms flag. Each step wraps the previous ranges, and the final ranges drive both the
 * context trees (one per varying plane) and the pixel pass. The pixel pass codes each value's
 * difference from the ScanlineModel guess within lo..hi. The result is appended to out only when
 * everything succeeds.
 */
#include "FlifEncoder.h"

#include <algorithm>

#include "BoundsRanges.h"
#include "StaticRanges.h"
#include "YCoCgRanges.h"
#include "ContextTreeBuilder.h"
#include "FlifHeader.h"
#include "ScanlineModel.h"

namespace quill {

using namespace flif;

namespace {

constexpr int kChannelCompactId = 0;
constexpr int kYCoCgId = 1;
constexpr int kBoundsId = 4;
// The same plane order the decoder uses. Indices at or above the plane count are skipped.
constexpr int kScanlineOrder[] = {4, 3, 0, 1, 2};
constexpr int kTreeCount = 16;  // symbols a context gathers before it splits

// Rejects a zero width or height, channel counts outside 1..4, depths other than 8 or 16, and a
// data size that does not match ByteSize.
bool Validate(const PixelBuffer& image, std::string& error) {
    if (image.width == 0 || image.height == 0 || image.channels < 1 || image.channels > 4 ||
        (image.depth != 8 && image.depth != 16)) {
        error = "FLIF encoder: unsupported image " + std::to_string(image.width) + "x" + std::to_string(image.height) + ", " +
            std::to_string(image.channels) + " channel(s) of " + std::to_string(image.depth) + " bits";
        return false;
    }
    if (image.data.size() != image.ByteSize()) {
        error = "FLIF encoder: pixel buffer holds " + std::to_string(image.data.size()) + " bytes, expected " +
            std::to_string(image.ByteSize());
        return false;
    }
    return true;
}

// Planes in FLIF's layout: grey, or R, G, B and optionally A (grey+alpha becomes RGBA).
FlifFrame ToPlanes(const PixelBuffer& image, int planes) {
    FlifFrame f;
    f.planes.resize(planes);
    for (auto& p : f.planes) p.Allocate(image.width, image.height);
    const size_t n = size_t(image.width) * image.height;
    for (size_t i = 0; i < n; ++i) {
        for (uint32_t c = 0; c < image.channels; ++c) {
            // 16-bit samples are read through Samples16 at the same interleaved index.
            const int v = image.depth == 8 ? image.data[i * image.channels + c] : image.Samples16()[i * image.channels + c];
            // Two channels need planes == 4: grey goes to planes 0–2 and the second channel to
            // plane 3.
            if (image.channels == 2) {
                if (c == 0)
                    f.planes[0].samples[i] = f.planes[1].samples[i] = f.planes[2].samples[i] = v;
                else
                    f.planes[3].samples[i] = v;
            } else {
                f.planes[c].samples[i] = v;
            }
        }
    }
    return f;
}

// Lossless lifting from RGB to Y, Co and Cg, stored in planes 0, 1 and 2. For example, R=200,
// G=100, B=50 gives co=150, tmp=125, cg=−25 and Y=125+(−25>>1)=112.
void ForwardYCoCg(FlifFrame& f) {
    auto& R = f.planes[0].samples;
    auto& G = f.planes[1].samples;
    auto& B = f.planes[2].samples;
    for (size_t i = 0; i < R.size(); ++i) {
        const int co = R[i] - B[i];
        const int tmp = B[i] + (co >> 1);
        const int cg = G[i] - tmp;
        R[i] = tmp + (cg >> 1);  // Y
        G[i] = co;
        B[i] = cg;
    }
}

// The values each plane uses, ascending.
std::vector<std::vector<int>> UsedValues(const FlifFrame& f, int maxValue) {
    std::vector<std::vector<int>> used;
    for (const FlifPlane& p : f.planes) {
        // Every sample must lie in 0..maxValue to index seen, which holds for untransformed
        // samples of the given depth.
        std::vector<bool> seen(size_t(maxValue) + 1, false);
        for (int v : p.samples) seen[v] = true;
        used.emplace_back();
        for (int v = 0; v <= maxValue; ++v)
            if (seen[v]) used.back().push_back(v);
    }
    return used;
}

// Renumbers the values of every plane 0..n-1 when that removes at least a quarter of the
// possible values, as with 8-bit data stored in 16 bits.
RangesPtr CompactChannels(EncodeIO& io, FlifFrame& f, const RangesPtr& in, int maxValue) {
    const auto used = UsedValues(f, maxValue);
    size_t total = 0;
    for (const auto& u : used) total += u.size();
    // Compaction is used only if the used values are under three quarters of all possible ones.
    // For example, 3 planes of 0..255 using 600 values in total gives 2400 ≥ 2304, so no
    // compaction.
    const bool worth = total * 4 < used.size() * size_t(maxValue + 1) * 3;
    if (!worth) return in;
    // A set flag and then the transform id announce the transform to the decoder.
    CodeUni(io, 0, 1, 1);
    CodeUni(io, 0, 13, kChannelCompactId);
    NzContext cx;
    std::vector<int> mins(used.size(), 0), maxs;
    for (size_t p = 0; p < used.size(); ++p) {
        const auto& u = used[p];
        const int n = int(u.size());
        // First the count n−1 is coded, then each used value as an offset from one past the
        // previous value. The upper bound leaves room for the values still to come. For example,
        // used {3,7} in 0..255: code 1; then 3 within 0..254; then lo=4 and 7−4=3 within 0..251.
        CodeNz(io, cx, 0, in->Max(int(p)) - in->Min(int(p)), n - 1);
        int lo = in->Min(int(p));
        for (int i = 0; i < n; ++i) {
            CodeNz(io, cx, 0, in->Max(int(p)) - lo - (n - 1 - i), u[i] - lo);
            lo = u[i] + 1;
        }
        // index maps each used value to its rank, so plane p is rewritten in place to hold 0..n−1.
        std::vector<int> index(size_t(maxValue) + 1, 0);
        for (int i = 0; i < n; ++i) index[u[i]] = i;
        for (int& v : f.planes[p].samples) v = index[v];
        maxs.push_back(n - 1);
    }
    return std::make_shared<StaticRanges>(mins, maxs);
}

// Fixed context tree of plane p: gradients left and above, then the one above-right.
ManiacTree BuildTree(const ColorRanges& ranges, int p, int maxValue, int quality) {
    const PropertyRanges pr = ScanlineModel::Ranges(ranges, p);
    if (quality < 30) return ManiacTree{};
    const int base = p < 3 ? p + (ranges.Planes() > 3 ? 1 : 0) : 0;  // index of the guess property
    const int span = ranges.Max(p) - ranges.Min(p) + 1;
    const int scale = std::max(1, span / 256);
    std::vector<int> t;
    for (int v : {-40, -12, -4, -1, 0, 3, 11, 39}) t.push_back(v < 0 ? v * scale : (v + 1) * scale - 1);
    std::vector<ContextTreeBuilder::Level> levels = {{base + 2, t}, {base + 3, t}};
    if (quality >= 80) levels.push_back({base + 4, {-8 * scale, 8 * scale}});
    return ContextTreeBuilder(pr, kTreeCount).Build(levels);
}

}  // namespace

bool FlifEncoder::Encode(const PixelBuffer& image, const EncodeOptions& options, std::string& out, CodecProgress* progress,
                         std::string& error) {
    if (!Validate(image, error)) return false;
    // Grey+alpha becomes four planes, as ToPlanes expects.
    const int planes = image.channels == 1 ? 1 : image.channels == 3 ? 3 : 4;
    const int maxValue = image.depth == 8 ? 255 : 65535;

    FlifHeader header;
    header.channels = planes;
    header.depthByte = image.depth == 8 ? '1' : '2';
    header.width = image.width;
    header.height = image.height;
    header.icc = image.icc;
    header.exif = image.exif;
    header.xmp = image.xmp;
    // The range coder appends after these header bytes in the same string.
    std::string bytes = header.Serialize();

    FlifFrame frame = ToPlanes(image, planes);
    RangeEncoder rac(bytes);
    const ChanceTable table;
    EncodeIO io(rac, table);
    // Written only for four planes, matching the decoder, which reads it only when there are 4
    // channels.
    if (planes == 4) CodeUni(io, 0, 1, 0);  // transparent pixels keep their colour
    CodeUni(io, 0, 1, 0);                   // default chance table

    RangesPtr ranges = std::make_shared<StaticRanges>(std::vector<int>(planes, 0), std::vector<int>(planes, maxValue));
    // Transforms are written in ascending id order (0, 1, 4), because the decoder rejects any id
    // that is not larger than the previous one.
    ranges = CompactChannels(io, frame, ranges, maxValue);
    // YCoCg is applied only when all three colour planes still vary after compaction.
    if (planes >= 3 && !ranges->Constant(0) && !ranges->Constant(1) && !ranges->Constant(2)) {
        CodeUni(io, 0, 1, 1);
        CodeUni(io, 0, 13, kYCoCgId);
        ForwardYCoCg(frame);
        ranges = std::make_shared<YCoCgRanges>(ranges);
    }
    // Bounds: the planes' real extremes, so that constant planes cost nothing.
    CodeUni(io, 0, 1, 1);
    CodeUni(io, 0, 13, kBoundsId);
    {
        NzContext cx;
        std::vector<std::pair<int, int>> bounds;
        for (int p = 0; p < planes; ++p) {
            const auto [mn, mx] = std::minmax_element(frame.planes[p].samples.begin(), frame.planes[p].samples.end());
            // The minimum is coded within the current range, and the maximum within min..range
            // max, so the decoder gets max ≥ min.
            CodeGnz(io, cx, ranges->Min(p), ranges->Max(p), *mn);
            CodeGnz(io, cx, *mn, ranges->Max(p), *mx);
            bounds.emplace_back(*mn, *mx);
        }
        // The bounds narrow each plane to its real extremes, so a plane with a single value
        // becomes constant.
        ranges = std::make_shared<BoundsRanges>(ranges, bounds);
    }
    CodeUni(io, 0, 1, 0);  // no more transforms

    std::vector<ManiacTree> trees(planes);
    for (int p = 0; p < planes; ++p) {
        // Constant planes lose their samples, so Get returns value, and no tree is written for
        // them, matching the decoder's ReadTrees.
        if (ranges->Constant(p)) {
            frame.planes[p].samples.clear();
            frame.planes[p].value = ranges->Min(p);
            continue;
        }
        trees[p] = BuildTree(*ranges, p, maxValue, options.quality);
        // All trees are written after the transform list and before any pixel, using the ranges of
        // the final chain.
        trees[p].Write(rac, ScanlineModel::Ranges(*ranges, p));
    }

    // The pixels use a fresh chance table, separate from the one that coded the header fields.
    ChanceTable pixelTable;
    EncodeIO pixelIo(rac, pixelTable);
    // Progress counts one row per plane, and a constant plane counts all its rows as done at once.
    const int64_t total = int64_t(planes) * image.height;
    int64_t done = 0;
    for (int p : kScanlineOrder) {
        if (p >= planes) continue;
        if (ranges->Constant(p)) {
            done += image.height;
            continue;
        }
        for (uint32_t r = 0; r < image.height; ++r, ++done) {
            if (progress && !progress->Report("Save/Image", done, total)) {
                error = "cancelled";
                return false;
            }
            for (uint32_t c = 0; c < image.width; ++c) {
                int props[kMaxProperties];
                int lo, hi;
                const int guess = ScanlineModel::Predict(*ranges, frame, p, r, c, props, lo, hi);
                // When lo equals hi the value is already determined, so nothing is coded and the
                // decoder returns lo.
                if (lo == hi) continue;
                const int v = frame.planes[p].Get(r, c);
                CodeGnz(pixelIo, trees[p].Leaf(props), lo - guess, hi - guess, v - guess);
            }
        }
    }
    // The checksum flag follows the pixels and is coded with the header-field table.
    CodeUni(io, 0, 1, 0);  // no checksum
    rac.Flush();
    if (progress && !progress->Report("Save/Image", total, total)) {
        error = "cancelled";
        return false;
    }
    // out is touched only here, so a cancelled or failed encode leaves it unchanged.
    out += bytes;
    return true;
}

}  // namespace quill
