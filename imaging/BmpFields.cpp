#include "BmpFields.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace quill {
namespace {

uint32_t Le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Le32(const uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }

constexpr uint32_t kBitFields = 3, kAlphaBitFields = 6;

bool IsBmp(const uint8_t* data, size_t size) { return size >= 18 && std::memcmp(data, "BM", 2) == 0; }

// ImageMagick keeps the channel's bits at the top of its 16-bit quantum (the low byte a copy
// of the high one); the original value is the top `bits`, rescaled here to the full range.
Quantum Widened(Quantum q, int bits) {
    const uint32_t max = (1u << bits) - 1;
    const uint32_t v = uint32_t(q) >> (16 - bits);
    return Quantum(std::lround(double(v) * QuantumRange / max));
}

// Widths ImageMagick does not scale to the full range itself.
bool NotByteWide(int bits) { return bits > 0 && bits != 8 && bits <= 16; }

}  // namespace

std::string BmpFields::Refusal(const uint8_t* data, size_t size) {
    if (!IsBmp(data, size)) return {};
    const uint32_t header = Le32(data + 14);
    for (uint32_t known : {12u, 16u, 40u, 52u, 56u, 64u, 108u, 124u})
        if (header == known) return {};
    return "BMP header size " + std::to_string(header) + " is not one of any BMP version";
}

std::optional<std::array<uint32_t, 4>> BmpFields::Masks(const uint8_t* data, size_t size) {
    if (!IsBmp(data, size) || size < 70) return std::nullopt;
    const uint32_t header = Le32(data + 14), bits = Le16(data + 28), compression = Le32(data + 30);
    if (header < 40 || (bits != 16 && bits != 32) || (compression != kBitFields && compression != kAlphaBitFields))
        return std::nullopt;
    std::array<uint32_t, 4> masks{Le32(data + 54), Le32(data + 58), Le32(data + 62), 0};
    if (header >= 56 || compression == kAlphaBitFields) masks[3] = Le32(data + 66);
    return masks;
}

void BmpFields::Widen(Image* image, const std::array<uint32_t, 4>& masks) {
    int bits[4];
    bool any = false;
    for (int c = 0; c < 4; ++c) {
        bits[c] = std::popcount(masks[c]);
        any |= bits[c] > 0 && bits[c] != 8 && bits[c] <= 16;
    }
    if (!any || image->storage_class != DirectClass) return;
    ExceptionInfo* exception = AcquireExceptionInfo();
    CacheView* view = AcquireAuthenticCacheView(image, exception);
    for (ssize_t y = 0; y < ssize_t(image->rows); ++y) {
        PixelPacket* p = GetCacheViewAuthenticPixels(view, 0, y, image->columns, 1, exception);
        if (!p) break;
        for (size_t x = 0; x < image->columns; ++x, ++p) {
            if (NotByteWide(bits[0])) p->red = Widened(p->red, bits[0]);
            if (NotByteWide(bits[1])) p->green = Widened(p->green, bits[1]);
            if (NotByteWide(bits[2])) p->blue = Widened(p->blue, bits[2]);
            if (image->matte && NotByteWide(bits[3]))
                p->opacity = Quantum(QuantumRange - Widened(Quantum(QuantumRange - p->opacity), bits[3]));
        }
        if (!SyncCacheViewAuthenticPixels(view, exception)) break;
    }
    DestroyCacheView(view);
    DestroyExceptionInfo(exception);
}

}  // namespace quill
