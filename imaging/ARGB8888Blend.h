// Row kernels behind the image's draws, fills, colour effects and transition blends,
// exposed for the picture operations built on them and for tests. Per channel (B, G, R,
// A alike), 8-bit values:
//   modulation   m = min(255, ((s * k) >> 8) + a)
//   blend value  b: 2 alpha m; 3 screen m + d - ((m * d) >> 8); 4 multiply (m * d) >> 8;
//                5 difference m - d, or d - m - 1 when m < d; 6 lighten max; 7 darken min
//   weighting    out = clamp(d + floor((b - d) * (m.A >> 1) / 128), 0, 255)
// Mode 1 writes m itself. Every kernel set gives the bytes of the scalar one.
//
// Every row kernel works on pixel pairs: count is even, or its last pixel is left alone.
#pragma once
#include <cstdint>

namespace vek::blend {

// Channels of k: tint RGB with the opacity as alpha; of a: add colour RGB. In modes 2..7
// the alpha of a is 0, so a pair of transparent source pixels never changes dst.
struct TModulation {
  uint32_t k = 0xFFFFFFFF;
  uint32_t a = 0;
};

struct TRowKernels {
  const char* name;
  // Blends src onto dst in mode 1..7, src modulated by mod. Modes 2..7 skip pixel pairs
  // whose two source alphas are 0.
  void (*blendRow)(int mode, const uint32_t* src, uint32_t* dst, int32_t count,
                   const TModulation& mod);
  // Blends one colour, taken as m itself, into dst in mode 2..7.
  void (*fillRow)(int mode, uint32_t color, uint32_t* dst, int32_t count);
  // dst = a + floor((b - a) * weight / 128); weight 0..127.
  void (*crossFadeRow)(const uint32_t* a, const uint32_t* b, uint32_t* dst, int32_t count,
                       int32_t weight);
  // As the cross fade, with each pixel's weight clamp(8 * (a.A - threshold), 0, 255) >> 1;
  // threshold -32..256.
  void (*ruleFadeRow)(const uint32_t* a, const uint32_t* b, uint32_t* dst, int32_t count,
                      int32_t threshold);
  // dst = (src >> 1) + (dst >> 1) per byte.
  void (*halfBlendRow)(const uint32_t* src, uint32_t* dst, int32_t count);
  // dst = min(255, src + c) per channel.
  void (*addRow)(const uint32_t* src, uint32_t* dst, int32_t count, uint32_t c);
  // dst = src + floor((255 - 2 * src) * f / 128) per channel, f the channel of factors
  // (each 0..127).
  void (*negativeRow)(const uint32_t* src, uint32_t* dst, int32_t count, uint32_t factors);
};

// The reference, one pixel at a time.
const TRowKernels& ScalarKernels();
// Null when the processor lacks the extension.
const TRowKernels* Sse2Kernels();
const TRowKernels* Avx2Kernels();
// The fastest set this processor runs, chosen once.
const TRowKernels& Kernels();

inline void BlendRowScalar(int mode, const uint32_t* src, uint32_t* dst, int32_t count,
                           const TModulation& mod) {
  ScalarKernels().blendRow(mode, src, dst, count, mod);
}
inline void BlendRowVector(int mode, const uint32_t* src, uint32_t* dst, int32_t count,
                           const TModulation& mod) {
  Kernels().blendRow(mode, src, dst, count, mod);
}
inline void FillRowScalar(int mode, uint32_t color, uint32_t* dst, int32_t count) {
  ScalarKernels().fillRow(mode, color, dst, count);
}
inline void FillRowVector(int mode, uint32_t color, uint32_t* dst, int32_t count) {
  Kernels().fillRow(mode, color, dst, count);
}

// Text: count pixels of dst move toward color by their glyph coverage v (0..255), per
// channel d + floor((c - d) * (v >> 1) / 128), alpha included. Pixels of any width.
void GlyphRowScalar(const uint8_t* coverage, uint32_t color, uint32_t* dst, int32_t count);
void GlyphRowVector(const uint8_t* coverage, uint32_t color, uint32_t* dst, int32_t count);
void GlyphRowSse2(const uint8_t* coverage, uint32_t color, uint32_t* dst, int32_t count);
using TGlyphRow = void (*)(const uint8_t* coverage, uint32_t color, uint32_t* dst, int32_t count);
TGlyphRow Avx2GlyphRow();    // null without AVX2
TGlyphRow GlyphRowKernel();  // the one GlyphRowVector runs, for loops over many rows
// GlyphRowKernel over a box of rows: coverage rows lie coverageStride bytes apart, dst
// rows dstStride pixels apart.
void GlyphBox(const uint8_t* coverage, int32_t coverageStride, uint32_t color, uint32_t* dst,
              int32_t dstStride, int32_t count, int32_t rows);

// Text onto pixels known to hold one colour, background: the bytes GlyphRow* give on
// such pixels, without reading dst. A box of rows of count pixels; coverage rows lie
// coverageStride bytes apart, dst rows dstStride pixels apart.
using TGlyphBoxPlain = void (*)(const uint8_t* coverage, int32_t coverageStride, uint32_t color,
                                uint32_t background, uint32_t* dst, int32_t dstStride,
                                int32_t count, int32_t rows);
void GlyphBoxPlainScalar(const uint8_t* coverage, int32_t coverageStride, uint32_t color,
                         uint32_t background, uint32_t* dst, int32_t dstStride, int32_t count,
                         int32_t rows);
void GlyphBoxPlainSse2(const uint8_t* coverage, int32_t coverageStride, uint32_t color,
                       uint32_t background, uint32_t* dst, int32_t dstStride, int32_t count,
                       int32_t rows);
TGlyphBoxPlain Avx2GlyphBoxPlain();    // null without AVX2
TGlyphBoxPlain GlyphBoxPlainKernel();  // the fastest this processor runs

// count pixels of dst set to color; the 256-bit stores pay on large fills.
using TFillPixels = void (*)(uint32_t* dst, int32_t count, uint32_t color);
void FillPixelsScalar(uint32_t* dst, int32_t count, uint32_t color);
TFillPixels Avx2FillPixels();    // null without AVX2
TFillPixels FillPixelsKernel();  // the fastest this processor runs

// A box of rows of count pixels copied; src rows lie srcStride pixels apart, dst rows
// dstStride. The boxes do not overlap.
using TCopyBox = void (*)(const uint32_t* src, int32_t srcStride, uint32_t* dst,
                          int32_t dstStride, int32_t count, int32_t rows);
void CopyBoxScalar(const uint32_t* src, int32_t srcStride, uint32_t* dst, int32_t dstStride,
                   int32_t count, int32_t rows);
TCopyBox Avx2CopyBox();    // null without AVX2
TCopyBox CopyBoxKernel();  // the fastest this processor runs

}  // namespace vek::blend
