// Row kernels behind the image's draws and fills, exposed for the picture operations
// built on them and for tests. Per channel (B, G, R, A alike), 8-bit values:
//   modulation   m = min(255, ((s * k) >> 8) + a)
//   blend value  b: 2 alpha m; 3 screen m + d - ((m * d) >> 8); 4 multiply (m * d) >> 8;
//                5 difference m - d, or d - m - 1 when m < d; 6 lighten max; 7 darken min
//   weighting    out = clamp(d + floor((b - d) * (m.A >> 1) / 128), 0, 255)
// Mode 1 writes m itself. Every kernel gives the same bytes as the scalar one.
#pragma once
#include <cstdint>

namespace vek::blend {

// Channels of k: tint RGB with the opacity as alpha; of a: add colour RGB, alpha 0.
struct TModulation {
  uint32_t k = 0xFFFFFFFF;
  uint32_t a = 0;
};

// Blends count pixels of src onto dst in mode 1..7, src modulated by mod. Modes 2..7 skip
// pixel pairs whose two source alphas are 0 (they would not change dst). count is even.
void BlendRowScalar(int mode, const uint32_t* src, uint32_t* dst, int32_t count,
                    const TModulation& mod);
void BlendRowVector(int mode, const uint32_t* src, uint32_t* dst, int32_t count,
                    const TModulation& mod);

// Blends one colour, taken as m itself, into count pixels of dst in mode 2..7.
void FillRowScalar(int mode, uint32_t color, uint32_t* dst, int32_t count);
void FillRowVector(int mode, uint32_t color, uint32_t* dst, int32_t count);

// Text: count pixels of dst move toward color by their glyph coverage v (0..255), per
// channel d + floor((c - d) * (v >> 1) / 128), alpha included. Pixels of any width.
void GlyphRowScalar(const uint8_t* coverage, uint32_t color, uint32_t* dst, int32_t count);
void GlyphRowVector(const uint8_t* coverage, uint32_t color, uint32_t* dst, int32_t count);

}  // namespace vek::blend
