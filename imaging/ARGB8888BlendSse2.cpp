/*
 * Blends, fills, fades and draws text on rows of 32-bit pixels, mostly four at a time with SSE2.
 * Run-time modes become template arguments once per row, so the inner loops carry no mode switch.
 * The row operations are reachable only through the table from Sse2Kernels, while the text kernels
 * are chosen separately and prefer an AVX2 version. Without __SSE2__ the text entry points use
 * scalar code and there is no table.
 */
#include "imaging/ARGB8888BlendSse2.h"

#include <cstddef>
#include <cstring>

namespace vek::blend {

#if defined(__SSE2__)

namespace {

using namespace sse2;

template <int Mode>
void BlendMode(const uint32_t* src, uint32_t* dst, int32_t count, const TModulation& mod) {
  // kModAny is right for every modulation; the other two drop work. A channel of 200 under a plain
  // tint becomes 200 * 255 >> 8 = 199, which one saturating subtract gives.
  switch (ModKind(mod)) {
    case kModPlain:
      return BlendFrom<Mode, kModPlain>(0, src, dst, count, mod);
    case kModNoAdd:
      return BlendFrom<Mode, kModNoAdd>(0, src, dst, count, mod);
    default:
      return BlendFrom<Mode, kModAny>(0, src, dst, count, mod);
  }
}

void BlendRow(int mode, const uint32_t* src, uint32_t* dst, int32_t count, const TModulation& mod) {
  switch (mode) {
    case 1:
      return BlendMode<1>(src, dst, count, mod);
    case 2:
      return BlendMode<2>(src, dst, count, mod);
    case 3:
      return BlendMode<3>(src, dst, count, mod);
    case 4:
      return BlendMode<4>(src, dst, count, mod);
    case 5:
      return BlendMode<5>(src, dst, count, mod);
    case 6:
      return BlendMode<6>(src, dst, count, mod);
    case 7:
      return BlendMode<7>(src, dst, count, mod);
    default:
      return;
  }
}

// Mode 1 draws nothing here. FillFrom<1> would compile, but Delta's last branch would make it act
// as mode 7.
void FillRow(int mode, uint32_t color, uint32_t* dst, int32_t count) {
  switch (mode) {
    case 2:
      return FillFrom<2>(0, color, dst, count);
    case 3:
      return FillFrom<3>(0, color, dst, count);
    case 4:
      return FillFrom<4>(0, color, dst, count);
    case 5:
      return FillFrom<5>(0, color, dst, count);
    case 6:
      return FillFrom<6>(0, color, dst, count);
    case 7:
      return FillFrom<7>(0, color, dst, count);
    default:
      return;
  }
}

// The weight must stay in 0..128, since 255 * 129 overflows a signed 16-bit lane. 0 gives a, 128
// gives exactly b, and 64 takes 100 and 200 to 150.
void CrossFadeRow(const uint32_t* a, const uint32_t* b, uint32_t* dst, int32_t count,
                  int32_t weight) {
  CrossFadeFrom(0, a, b, dst, count, weight);
}

// The alpha of a sets each pixel's weight: at or below the threshold a stays, and 10 above it
// gives 80 >> 1 = 40 of 128 toward b.
void RuleFadeRow(const uint32_t* a, const uint32_t* b, uint32_t* dst, int32_t count,
                 int32_t threshold) {
  RuleFadeFrom(0, a, b, dst, count, threshold);
}

// Both bytes are halved before the add, so nothing carries into a neighbour, but 3 and 5 give 1 +
// 2 = 3.
void HalfBlendRow(const uint32_t* src, uint32_t* dst, int32_t count) {
  HalfBlendFrom(0, src, dst, count);
}

void AddRow(const uint32_t* src, uint32_t* dst, int32_t count, uint32_t c) {
  AddFrom(0, src, dst, count, c);
}

// Each byte of factors is a channel's weight, 0..128: at 128 a 200 becomes 55, at 0 it stays.
void NegativeRow(const uint32_t* src, uint32_t* dst, int32_t count, uint32_t factors) {
  NegativeFrom(0, src, dst, count, factors);
}

}  // namespace

void GlyphRowSse2(const uint8_t* coverage, uint32_t color, uint32_t* dst, int32_t count) {
  const __m128i c = Broadcast16(color);
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    uint32_t four;
    std::memcpy(&four, coverage + i, 4);
    if (four == 0) continue;  // most of a glyph's cell is background
    Store4(dst + i, GlyphFour(four, c, Load4(dst + i)));
  }
  if (i == count) return;
  // With count 7 the tail rereads pixels 3..6 and masks out pixel 3, which would otherwise be
  // blended twice. Shorter rows have no four pixels to reread.
  if (count >= 4)
    GlyphTail4(coverage, c, dst, count, count - i);
  else
    GlyphRowScalar(coverage, color, dst, count);
}

TGlyphRow GlyphRowKernel() {
  static const TGlyphRow row = Avx2GlyphRow() ? Avx2GlyphRow() : GlyphRowSse2;
  return row;
}

// Pixels with zero coverage may be skipped, so dst must already hold the background there.
void GlyphBoxPlainSse2(const uint8_t* coverage, int32_t coverageStride, uint32_t color,
                       uint32_t background, uint32_t* dst, int32_t dstStride, int32_t count,
                       int32_t rows) {
  if (count < 4)
    return GlyphBoxPlainScalar(coverage, coverageStride, color, background, dst, dstStride, count,
                               rows);
  const __m128i delta2 = PlainDelta2(color, background), b = Broadcast16(background);
  for (int32_t r = 0; r < rows; ++r) {
    // Widening before the multiply keeps large row offsets from overflowing 32 bits.
    const uint8_t* row = coverage + static_cast<ptrdiff_t>(r) * coverageStride;
    uint32_t* out = dst + static_cast<ptrdiff_t>(r) * dstStride;
    uint32_t four;
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
      std::memcpy(&four, row + i, 4);
      if (four != 0) Store4(out + i, GlyphFourPlain(four, delta2, b));
    }
    if (i == count) continue;
    // The last four again: their result does not depend on what is there now.
    std::memcpy(&four, row + count - 4, 4);
    if (four != 0) Store4(out + count - 4, GlyphFourPlain(four, delta2, b));
  }
}

TGlyphBoxPlain GlyphBoxPlainKernel() {
  static const TGlyphBoxPlain box = Avx2GlyphBoxPlain() ? Avx2GlyphBoxPlain() : GlyphBoxPlainSse2;
  return box;
}

void GlyphRowVector(const uint8_t* coverage, uint32_t color, uint32_t* dst, int32_t count) {
  GlyphRowKernel()(coverage, color, dst, count);
}

const TRowKernels* Sse2Kernels() {
  // CrossFadeRow and RuleFadeRow share a signature, as do AddRow and NegativeRow, so swapping
  // either pair would still compile.
  static const TRowKernels kernels{"sse2",      BlendRow,     FillRow, CrossFadeRow,
                                   RuleFadeRow, HalfBlendRow, AddRow,  NegativeRow};
  return &kernels;
}

#else

TGlyphRow GlyphRowKernel() {
  return GlyphRowScalar;
}

void GlyphRowSse2(const uint8_t* coverage, uint32_t color, uint32_t* dst, int32_t count) {
  GlyphRowScalar(coverage, color, dst, count);
}

void GlyphBoxPlainSse2(const uint8_t* coverage, int32_t coverageStride, uint32_t color,
                       uint32_t background, uint32_t* dst, int32_t dstStride, int32_t count,
                       int32_t rows) {
  GlyphBoxPlainScalar(coverage, coverageStride, color, background, dst, dstStride, count, rows);
}

TGlyphBoxPlain GlyphBoxPlainKernel() {
  return GlyphBoxPlainScalar;
}

void GlyphRowVector(const uint8_t* coverage, uint32_t color, uint32_t* dst, int32_t count) {
  GlyphRowScalar(coverage, color, dst, count);
}

// Null tells the caller that this build has no SSE2 row table.
const TRowKernels* Sse2Kernels() {
  return nullptr;
}

#endif

}  // namespace vek::blend
