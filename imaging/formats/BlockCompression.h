#pragma once
// Decoders of one 4x4 block of the GPU block-compressed formats (BC1 to BC5, BC7). Each writes
// 16 pixels of 4 samples (RGBA, 8 bits), row by row, into `out`.
#include <cstdint>

namespace quill::bc {

constexpr int kPixels = 16;

// BC1 (DXT1): 8 bytes. `punchThrough` keeps the transparent black of 3-colour blocks.
void DecodeBc1(const uint8_t* block, uint8_t* out, bool punchThrough = true);
// BC2 (DXT3): 16 bytes, explicit 4-bit alpha before a BC1 colour block.
void DecodeBc2(const uint8_t* block, uint8_t* out);
// BC3 (DXT5): 16 bytes, interpolated alpha before a BC1 colour block.
void DecodeBc3(const uint8_t* block, uint8_t* out);
// BC4: 8 bytes, one channel; written as grey.
void DecodeBc4(const uint8_t* block, uint8_t* out);
// BC5: 16 bytes, two channels; written as red and green (blue 0).
void DecodeBc5(const uint8_t* block, uint8_t* out);
// Signed BC4 and BC5: endpoints are signed bytes, shown shifted by 128 (-128 black, 127 white).
void DecodeBc4Signed(const uint8_t* block, uint8_t* out);
void DecodeBc5Signed(const uint8_t* block, uint8_t* out);
// BC7: 16 bytes, eight modes. Reserved mode bits give transparent black, as hardware does.
void DecodeBc7(const uint8_t* block, uint8_t* out);

}  // namespace quill::bc
