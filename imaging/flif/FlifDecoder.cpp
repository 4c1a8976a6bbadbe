/*
 * Decodes a FLIF file into a PixelBuffer, keeping only the first frame of an animation. Decode
 * parses the plain header and checks the size limits. It then reads the range-coded setup: bit
 * depths, the alpha flag, frame delays, chance-table parameters and the transform chain. It
 * allocates the varying planes of every frame and lets FlifPixelDecoder fill them in scanline or
 * interlaced order. Finally it inverts the transforms on frame 0 and interleaves the samples. The
 * limits are checked twice: first with the header's channel count, then with the number of planes
 * that still vary after the transforms. Probe only parses the header and skips the metadata
 * chunks.
 */
#include "FlifDecoder.h"

#include <algorithm>

#include "ColorBuckets.h"
#include "FlifHeader.h"
#include "FlifPixelDecoder.h"
#include "StaticRanges.h"
#include "Transform.h"

namespace quill {

using namespace flif;

namespace {

constexpr int kMaxTransformId = 13;
constexpr int kColorBucketsId = 7;
constexpr uint32_t kMaxFrames = 1u << 16;
constexpr uint64_t kFrameOverhead = 256;  // bookkeeping bytes per frame besides its planes

std::string Dimensions(const FlifHeader& h) { return std::to_string(h.width) + "x" + std::to_string(h.height); }

// Estimates the memory as frames × (pixels × planes × 4 bytes + 256). For example, 1000x1000 with
// 4 planes and 1 frame needs 16,000,256 bytes. When the sides or the frame count are too large,
// bytes stays 0, but the image is still rejected through !sane.
bool CheckLimits(const FlifHeader& h, int planes, const DecodeLimits& limits, std::string& error) {
    const uint64_t pixels = uint64_t(h.width) * h.height;
    // With sides and frames checked first, the products below cannot overflow.
    const bool sane = h.width <= limits.maxDimension && h.height <= limits.maxDimension && h.frames <= kMaxFrames;
    const uint64_t bytes = sane ? h.frames * (pixels * planes * sizeof(int32_t) + kFrameOverhead) : 0;
    if (!sane || pixels > limits.maxPixels || bytes > limits.maxBytes) {
        error = "FLIF image " + Dimensions(h) + " with " + std::to_string(h.frames) + " frame(s) exceeds the decode limits";
        return false;
    }
    return true;
}

// The range-coded header fields before the pixel data.
struct StreamSetup {
    RangesPtr ranges;
    TransformContext ctx;
    std::vector<std::unique_ptr<Transform>> transforms;
    uint32_t cutoff = ChanceTable::kDefaultCutoff;
    uint32_t divisor = ChanceTable::kDefaultDivisor;
    int invisiblePredictor = 0;
    int maxValue = 0;
    bool alphaZero = false;  // as the header says, before any transform
};

// The fields must be read in exactly this order, because each CodeUni consumes the shared
// range-coded stream. With depth byte '0', each channel's bit count (1..16) is read and every
// channel then gets the largest maximum. For example, 8 and 10 bits give 255 and 1023, so both
// channels become 0..1023.
bool ReadSetup(RangeDecoder& rac, const FlifHeader& h, StreamSetup& s, std::string& error) {
    const ChanceTable table;
    DecodeIO io(rac, table);
    std::vector<int> maxs(h.channels, h.depthByte == '1' ? 255 : 65535);
    if (h.depthByte == '0') {
        for (int& m : maxs) m = (1 << CodeUni(io, 1, 16)) - 1;
        const int top = *std::max_element(maxs.begin(), maxs.end());
        std::fill(maxs.begin(), maxs.end(), top);
    }
    s.maxValue = maxs[0];
    s.ranges = std::make_shared<StaticRanges>(std::vector<int>(h.channels, 0), maxs);
    s.ctx.width = h.width;
    s.ctx.height = h.height;
    s.ctx.frames = int(h.frames);
    // The alpha-zero flag is present only in 4-channel files.
    if (h.channels == 4) s.ctx.alphaZero = s.alphaZero = CodeUni(io, 0, 1) != 0;
    if (h.animated) {
        CodeUni(io, 0, 100);  // loop count
        for (uint32_t f = 0; f < h.frames; ++f) {
            CodeUni(io, 0, 60000);  // frame delay
            // Checked on every frame, so a huge frame count over truncated data stops early
            // instead of looping on garbage.
            if (rac.Overrun()) {
                error = "FLIF data truncated in the frame delays";
                return false;
            }
        }
    }
    // A set flag means a custom cutoff and divisor follow. A second set flag, meaning custom
    // chances, is rejected.
    if (CodeUni(io, 0, 1)) {
        s.cutoff = uint32_t(CodeUni(io, 1, 128));
        s.divisor = uint32_t(CodeUni(io, 2, 128));
        if (CodeUni(io, 0, 1)) {
            error = "FLIF custom bit chances are not supported";
            return false;
        }
    }
    // Transform ids must strictly increase, so each transform appears at most once. Starting at -1
    // allows id 0 first.
    int lastId = -1;
    while (CodeUni(io, 0, 1)) {
        const int id = CodeUni(io, 0, kMaxTransformId);
        if (id <= lastId) {
            error = "FLIF transform " + std::to_string(id) + " out of order after " + std::to_string(lastId);
            return false;
        }
        lastId = id;

        RangesPtr next;
        if (id == kColorBucketsId) {
            // Colour buckets need at least three channels and a maximum of 1023 or less. They
            // replace the ranges but are not added to s.transforms.
            if (h.channels < 3 || s.maxValue > 1023) {
                error = "FLIF colour buckets on unsupported data";
                return false;
            }
            auto cb = std::make_shared<ColorBuckets>(s.ranges);
            if (!cb->Load(io, error)) return false;
            next = cb;
        } else {
            auto t = Transform::Create(id);
            if (!t) {
                error = "unknown FLIF transform " + std::to_string(id);
                return false;
            }
            // Each transform maps the current ranges to new ones. A null result means it failed
            // and has set error.
            next = t->Load(io, s.ranges, s.ctx, error);
            if (!next) return false;
            s.transforms.push_back(std::move(t));
        }
        if (rac.Overrun()) {
            error = "FLIF data truncated in transform " + std::to_string(id);
            return false;
        }
        s.ranges = next;
    }
    // The invisible-pixel predictor is coded only for interlaced alpha-zero images whose alpha
    // range can reach 0.
    if (s.ctx.alphaZero && h.interlaced && s.ranges->Min(3) <= 0) s.invisiblePredictor = CodeUni(io, 0, 2);
    return true;
}

// Output depth is 16 bits once maxValue exceeds 255. significantBits is the smallest b with 2^b −
// 1 ≥ maxValue; for example, maxValue 1023 gives 10. Samples are clamped into 0..maxValue and
// written interleaved at i × channels + p. alphaZero is the header's flag, so it applies to the
// untransformed planes.
void ToPixelBuffer(const FlifHeader& h, const FlifFrame& f, int maxValue, bool alphaZero, PixelBuffer& out) {
    out.width = h.width;
    out.height = h.height;
    out.channels = uint32_t(h.channels);
    out.depth = maxValue > 255 ? 16 : 8;
    out.significantBits = 0;
    while ((1 << out.significantBits) - 1 < maxValue) ++out.significantBits;
    out.data.assign(out.ByteSize(), 0);
    const size_t n = size_t(h.width) * h.height;
    for (int p = 0; p < h.channels; ++p) {
        const auto& s = f.planes[p].samples;
        for (size_t i = 0; i < n; ++i) {
            // The colour of fully transparent pixels is undefined there: write black.
            const bool hidden = alphaZero && p < 3 && f.planes[3].samples[i] == 0;
            const int v = hidden ? 0 : std::clamp(s[i], 0, maxValue);
            if (out.depth == 8)
                out.data[i * h.channels + p] = uint8_t(v);
            else
                out.Samples16()[i * h.channels + p] = uint16_t(v);
        }
    }
}

}  // namespace

// Passing false skips inflating the metadata chunks, so Probe reads only the header.
bool FlifDecoder::Probe(const uint8_t* data, size_t size, ProbeResult& out, std::string& error) {
    FlifHeader h;
    if (!h.Parse(data, size, false, error)) return false;
    out.width = h.width;
    out.height = h.height;
    return true;
}

bool FlifDecoder::Decode(const uint8_t* data, size_t size, PixelBuffer& out, CodecProgress* progress, const DecodeLimits& limits,
                         std::string& error) {
    FlifHeader h;
    if (!h.Parse(data, size, true, error)) return false;
    if (!CheckLimits(h, h.channels, limits, error)) return false;
    // The range-coded stream starts right after the metadata chunks' terminating zero byte.
    RangeDecoder rac(data + h.dataOffset, size - h.dataOffset);
    StreamSetup s;
    if (!ReadSetup(rac, h, s, error)) return false;

    // Allocate the planes that vary; constant ones hold their single value.
    const int planes = s.ranges->Planes();
    int varying = 0;
    for (int p = 0; p < planes; ++p) varying += s.ranges->Constant(p) ? 0 : 1;
    // After the transforms the plane count and which planes are constant can differ from the
    // header, so the limits are rechecked with the real number of varying planes (at least 1).
    if (!CheckLimits(h, std::max(varying, 1), limits, error)) return false;
    std::vector<FlifFrame> frames(h.frames);
    for (uint32_t fr = 0; fr < h.frames; ++fr) {
        FlifFrame& f = frames[fr];
        f.planes.resize(planes);
        // seenBefore stays empty unless a transform filled it during setup.
        if (!s.ctx.seenBefore.empty()) f.seenBefore = s.ctx.seenBefore[fr];
        for (int p = 0; p < planes; ++p) {
            f.planes[p].width = h.width;
            // value is set before Allocate because Allocate fills new samples with it. Constant
            // planes are never allocated here and answer Get with this value.
            f.planes[p].value = s.ranges->Min(p);
            if (!s.ranges->Constant(p)) f.planes[p].Allocate(h.width, h.height);
        }
    }

    ChanceTable table(s.cutoff, s.divisor);
    FlifPixelDecoder pixels(rac, table, s.ranges, s.ctx, frames, progress);
    const bool ok = h.interlaced ? pixels.DecodeInterlaced(s.invisiblePredictor, error) : pixels.DecodeScanlines(error);
    if (!ok) return false;

    // Undo the transforms on the first frame.
    FlifFrame& first = frames[0];
    // Shrinking to one element keeps frames[0] in place, so first stays valid while the other
    // frames' memory is freed.
    frames.resize(1);
    // Constant planes are given full storage holding their value, because Set does nothing on an
    // empty plane and the inverse transforms write per pixel.
    for (FlifPlane& p : first.planes)
        if (p.Constant()) p.Allocate(h.width, h.height);
    // Transforms are inverted in the reverse of the order they were loaded.
    for (auto it = s.transforms.rbegin(); it != s.transforms.rend(); ++it) (*it)->Invert(first);
    ToPixelBuffer(h, first, s.maxValue, s.alphaZero, out);
    out.icc = std::move(h.icc);
    out.exif = std::move(h.exif);
    out.xmp = std::move(h.xmp);
    return true;
}

}  // namespace quill
