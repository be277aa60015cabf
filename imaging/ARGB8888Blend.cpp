/*
 * Integer pixel arithmetic, one 8-bit channel at a time, that serves both as the fallback and as
 * the result the vector kernels must match. A blended row is modulated, given a blend value
 * against dst, then moved toward it by the halved alpha; fills skip the modulation, and the fades
 * and the negative use the same weighted step directly. The row functions are reached through a
 * table, and Kernels() settles once on AVX2, SSE2 or this one. Text, solid fills and box copies
 * stand outside that table.
 */
#include "imaging/ARGB8888Blend.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/CpuFeatures.h"

namespace vek::blend {

namespace {

inline int Chan(uint32_t v, int shift) {
  return static_cast<int>((v >> shift) & 0xFF);
}

// Screen can exceed a byte by one: m = d = 255 gives 510 - 254 = 256, which the weighted step
// brings back to 255. Difference is lopsided: m = 10, d = 30 gives 19, not 20.
inline int BlendValue(int mode, int m, int d) {
  switch (mode) {
    case 3:
      return m + d - ((m * d) >> 8);
    case 4:
      return (m * d) >> 8;
    case 5:
      return m >= d ? m - d : d - m - 1;
    case 6:
      return std::max(m, d);
    case 7:
      return std::min(m, d);
    default:
      return m;
  }
}

// d + floor((b - d) * w / 128), clamped; w 0..127. >> floors negatives.
inline int Toward(int d, int b, int w) {
  // Flooring makes the step uneven: from 10 toward 11 at w = 127 nothing moves, while from 10
  // toward 9 at w = 1 it drops to 9. At w = 127, 0 toward 255 stops at 253.
  return std::clamp(d + (((b - d) * w) >> 7), 0, 255);
}

// m given per channel; dst pixel d.
inline uint32_t WeightPixel(int mode, uint32_t m, uint32_t d) {
  // Halving keeps the weight at 127 or less, so the product fits the signed 16-bit lanes of the
  // vector kernels. Alpha is blended like the colours.
  const int f = Chan(m, 24) >> 1;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int mc = Chan(m, shift), dc = Chan(d, shift);
    out |= static_cast<uint32_t>(Toward(dc, BlendValue(mode, mc, dc), f)) << shift;
  }
  return out;
}

// k = 255 is not neutral: any s above 0 comes out one lower, 255 as 254. The vector kernels rely
// on this when they replace the multiply by a saturating subtract of 1.
inline uint32_t Modulate(uint32_t s, const TModulation& mod) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int v = ((Chan(s, shift) * Chan(mod.k, shift)) >> 8) + Chan(mod.a, shift);
    out |= static_cast<uint32_t>(std::min(v, 255)) << shift;
  }
  return out;
}

inline uint32_t TowardPixel(uint32_t a, uint32_t b, int w) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8)
    out |= static_cast<uint32_t>(Toward(Chan(a, shift), Chan(b, shift), w)) << shift;
  return out;
}

void BlendRow(int mode, const uint32_t* src, uint32_t* dst, int32_t count, const TModulation& mod) {
  if (mode < 1 || mode > 7) return;
  for (int32_t i = 0; i + 1 < count; i += 2) {
    // Mode 1 replaces dst, so transparent source pixels are written too and the skip below must
    // not apply.
    if (mode == 1) {
      dst[i] = Modulate(src[i], mod);
      dst[i + 1] = Modulate(src[i + 1], mod);
      continue;
    }
    // Tests the alphas before modulation. A transparent pixel beside a visible one is still
    // weighted, but at weight 0, which leaves dst as it was; so skipping by two or by eight pixels
    // gives the same bytes.
    if (((src[i] | src[i + 1]) >> 24) == 0) continue;
    dst[i] = WeightPixel(mode, Modulate(src[i], mod), dst[i]);
    dst[i + 1] = WeightPixel(mode, Modulate(src[i + 1], mod), dst[i + 1]);
  }
}

void FillRow(int mode, uint32_t color, uint32_t* dst, int32_t count) {
  if (mode < 2 || mode > 7) return;
  for (int32_t i = 0; i + 1 < count; i += 2) {
    dst[i] = WeightPixel(mode, color, dst[i]);
    dst[i + 1] = WeightPixel(mode, color, dst[i + 1]);
  }
}

void CrossFadeRow(const uint32_t* a, const uint32_t* b, uint32_t* dst, int32_t count,
                  int32_t weight) {
  for (int32_t i = 0; i + 1 < count; i += 2) {
    dst[i] = TowardPixel(a[i], b[i], weight);
    dst[i + 1] = TowardPixel(a[i + 1], b[i + 1], weight);
  }
}

void RuleFadeRow(const uint32_t* a, const uint32_t* b, uint32_t* dst, int32_t count,
                 int32_t threshold) {
  for (int32_t i = 0; i + 1 < count; i += 2)
    for (int32_t j = i; j < i + 2; ++j) {
      // The alpha of a is the rule: a ramp 32 levels wide above the threshold. With threshold 84,
      // alpha 84 gives 0, 100 gives 64 and 116 or more gives 127.
      const int t = std::clamp(8 * (Chan(a[j], 24) - threshold), 0, 255) >> 1;
      dst[j] = TowardPixel(a[j], b[j], t);
    }
}

// The mask drops the bit each byte receives from its upper neighbour in the shift. Two halves add
// to at most 254, so no carry crosses channels.
void HalfBlendRow(const uint32_t* src, uint32_t* dst, int32_t count) {
  for (int32_t i = 0; i + 1 < count; i += 2)
    for (int32_t j = i; j < i + 2; ++j)
      dst[j] = ((src[j] >> 1) & 0x7F7F7F7Fu) + ((dst[j] >> 1) & 0x7F7F7F7Fu);
}

void AddRow(const uint32_t* src, uint32_t* dst, int32_t count, uint32_t c) {
  for (int32_t i = 0; i + 1 < count; i += 2)
    for (int32_t j = i; j < i + 2; ++j) {
      uint32_t out = 0;
      for (int shift = 0; shift < 32; shift += 8)
        out |= static_cast<uint32_t>(std::min(255, Chan(src[j], shift) + Chan(c, shift))) << shift;
      dst[j] = out;
    }
}

// Each channel heads for its own inverse: s = 200 with factor 64 gives 200 - 73 = 127. A factor of
// 0 keeps the channel, alpha included.
void NegativeRow(const uint32_t* src, uint32_t* dst, int32_t count, uint32_t factors) {
  for (int32_t i = 0; i + 1 < count; i += 2)
    for (int32_t j = i; j < i + 2; ++j) {
      uint32_t out = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        const int s = Chan(src[j], shift);
        out |= static_cast<uint32_t>(Toward(s, 255 - s, Chan(factors, shift))) << shift;
      }
      dst[j] = out;
    }
}

}  // namespace

void GlyphRowScalar(const uint8_t* coverage, uint32_t color, uint32_t* dst, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const int w = coverage[i] >> 1;
    // Coverage 1 halves to 0 and draws nothing.
    if (w == 0) continue;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      const int dc = Chan(dst[i], shift);
      const int v = dc + (((Chan(color, shift) - dc) * w) >> 7);
      out |= static_cast<uint32_t>(std::clamp(v, 0, 255)) << shift;
    }
    dst[i] = out;
  }
}

void GlyphBoxPlainScalar(const uint8_t* coverage, int32_t coverageStride, uint32_t color,
                         uint32_t background, uint32_t* dst, int32_t dstStride, int32_t count,
                         int32_t rows) {
  for (int32_t r = 0; r < rows; ++r) {
    // Widened before multiplying, so a large box cannot overflow 32 bits.
    const uint8_t* row = coverage + static_cast<ptrdiff_t>(r) * coverageStride;
    uint32_t* out = dst + static_cast<ptrdiff_t>(r) * dstStride;
    for (int32_t i = 0; i < count; ++i) {
      if ((row[i] >> 1) == 0) continue;  // stays background
      // Storing the background first lets the row function blend against it, whatever dst held.
      out[i] = background;
      GlyphRowScalar(row + i, color, out + i, 1);
    }
  }
}

void GlyphBox(const uint8_t* coverage, int32_t coverageStride, uint32_t color, uint32_t* dst,
              int32_t dstStride, int32_t count, int32_t rows) {
  const TGlyphRow row = GlyphRowKernel();
  for (int32_t r = 0; r < rows; ++r)
    row(coverage + static_cast<ptrdiff_t>(r) * coverageStride, color,
        dst + static_cast<ptrdiff_t>(r) * dstStride, count);
}

void FillPixelsScalar(uint32_t* dst, int32_t count, uint32_t color) {
  std::fill_n(dst, std::max(count, 0), color);
}

TFillPixels FillPixelsKernel() {
  // No SSE2 step here: without AVX2 the scalar fill runs.
  static const TFillPixels fill = Avx2FillPixels() ? Avx2FillPixels() : FillPixelsScalar;
  return fill;
}

void CopyBoxScalar(const uint32_t* src, int32_t srcStride, uint32_t* dst, int32_t dstStride,
                   int32_t count, int32_t rows) {
  // A negative count would become a huge size in the cast below.
  if (count <= 0) return;
  for (int32_t r = 0; r < rows; ++r)
    std::memcpy(dst + static_cast<ptrdiff_t>(r) * dstStride,
                src + static_cast<ptrdiff_t>(r) * srcStride, static_cast<size_t>(count) * 4);
}

TCopyBox CopyBoxKernel() {
  static const TCopyBox copy = Avx2CopyBox() ? Avx2CopyBox() : CopyBoxScalar;
  return copy;
}

const TRowKernels& ScalarKernels() {
  // Order must follow the fields of TRowKernels. The two fades share a signature, as do AddRow and
  // NegativeRow, so a swap would still compile.
  static const TRowKernels kernels{"scalar",    BlendRow,     FillRow, CrossFadeRow,
                                   RuleFadeRow, HalfBlendRow, AddRow,  NegativeRow};
  return kernels;
}

const TRowKernels& Kernels() {
  static const TRowKernels* chosen = [] {
    if (const TRowKernels* k = Avx2Kernels()) return k;
    if (const TRowKernels* k = Sse2Kernels()) return k;
    return &ScalarKernels();
  }();
  return *chosen;
}

}  // namespace vek::blend
