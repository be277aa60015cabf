// 256-bit row kernels, eight pixels a step. Compiled for AVX2 function by function, so
// the program still runs on any x86-64; Avx2Kernels() offers them only when the processor
// and the system support them. Tails go to the 128-bit steps.
#include <cstddef>
#include <cstring>

#include "imaging/ARGB8888BlendSse2.h"
#include "platform/CpuFeatures.h"

#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VEK_HAVE_AVX2_KERNELS 1
#define VEK_AVX2 __attribute__((target("avx2")))
#endif

namespace vek::blend {

#if defined(VEK_HAVE_AVX2_KERNELS)

namespace {

// Unpacks and packs work within each 128-bit half, so lo holds pixels 0, 1, 4, 5 and hi
// pixels 2, 3, 6, 7, and the pack puts them back in order.
VEK_AVX2 inline __m256i Lo(__m256i v) {
  return _mm256_unpacklo_epi8(v, _mm256_setzero_si256());
}
VEK_AVX2 inline __m256i Hi(__m256i v) {
  return _mm256_unpackhi_epi8(v, _mm256_setzero_si256());
}
VEK_AVX2 inline __m256i Load8(const uint32_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
VEK_AVX2 inline void Store8(uint32_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}
VEK_AVX2 inline __m256i Broadcast16(uint32_t pixel) {
  return Lo(_mm256_set1_epi32(static_cast<int>(pixel)));
}
// Each pixel's alpha lane copied to its four lanes, in one byte shuffle.
VEK_AVX2 inline __m256i Alpha16(__m256i v) {
  const __m256i pick = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6,
                                        7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
  return _mm256_shuffle_epi8(v, pick);
}
VEK_AVX2 inline bool AllTransparent(__m256i s) {
  return _mm256_testz_si256(s, _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
}
VEK_AVX2 inline __m256i Toward(__m256i d, __m256i b, __m256i w) {
  return _mm256_add_epi16(d, _mm256_srai_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(b, d), w), 7));
}

template <int Mode>
VEK_AVX2 inline __m256i Delta(__m256i m, __m256i d) {
  if constexpr (Mode == 2) {
    return _mm256_sub_epi16(m, d);
  } else if constexpr (Mode == 3) {
    return _mm256_sub_epi16(m, _mm256_srli_epi16(_mm256_mullo_epi16(m, d), 8));
  } else if constexpr (Mode == 4) {
    return _mm256_sub_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(m, d), 8), d);
  } else if constexpr (Mode == 5) {
    // m - d - d where m >= d, else -m - 1, which is then the larger of the two.
    return _mm256_max_epi16(_mm256_sub_epi16(m, _mm256_add_epi16(d, d)),
                            _mm256_xor_si256(m, _mm256_set1_epi16(-1)));
  } else if constexpr (Mode == 6) {
    return _mm256_subs_epu16(m, d);
  } else {
    return _mm256_sub_epi16(_mm256_min_epi16(m, d), d);
  }
}

template <int Mode>
VEK_AVX2 inline __m256i Weight(__m256i m, __m256i d) {
  const __m256i f = _mm256_srli_epi16(Alpha16(m), 1);
  return _mm256_add_epi16(d, _mm256_srai_epi16(_mm256_mullo_epi16(Delta<Mode>(m, d), f), 7));
}

template <sse2::TModKind Kind>
VEK_AVX2 inline __m256i Modulate(__m256i sShifted, __m256i k, __m256i a) {
  __m256i m = _mm256_mulhi_epu16(sShifted, k);
  if constexpr (Kind == sse2::kModAny)
    m = _mm256_min_epi16(_mm256_add_epi16(m, a), _mm256_set1_epi16(255));
  return m;
}

// d + floor(delta * w / 128), as Toward with the difference already formed.
VEK_AVX2 inline __m256i Weigh(__m256i d, __m256i delta, __m256i w) {
  return _mm256_add_epi16(d, _mm256_srai_epi16(_mm256_mullo_epi16(delta, w), 7));
}

// Modes that gain from m in bytes (a plain modulation): the weights come from m's alpha
// bytes without widening m. Screen and multiply take (m * d) >> 8 as the high half of
// (m << 8) * d, m << 8 being an unpack below a zero byte. Difference is m - d saturated or
// d - (m + 1) saturated, whichever is not 0; lighten and darken are byte max and min; each
// eight pixels at once.
template <int Mode>
VEK_AVX2 inline __m256i FromBytes(__m256i m, __m256i d) {
  const char z = -128;  // a shuffle index that gives 0
  const __m256i alphaLo = _mm256_setr_epi8(3, z, 3, z, 3, z, 3, z, 7, z, 7, z, 7, z, 7, z, 3, z, 3,
                                           z, 3, z, 3, z, 7, z, 7, z, 7, z, 7, z);
  const __m256i alphaHi = _mm256_setr_epi8(11, z, 11, z, 11, z, 11, z, 15, z, 15, z, 15, z, 15, z,
                                           11, z, 11, z, 11, z, 11, z, 15, z, 15, z, 15, z, 15, z);
  // Halving the words of m halves each alpha byte exactly, once for eight pixels.
  const __m256i mHalf = _mm256_srli_epi16(m, 1);
  const __m256i flo = _mm256_shuffle_epi8(mHalf, alphaLo);
  const __m256i fhi = _mm256_shuffle_epi8(mHalf, alphaHi);
  const __m256i dlo = Lo(d), dhi = Hi(d);
  if constexpr (Mode == 3 || Mode == 4) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i plo = _mm256_mulhi_epu16(_mm256_unpacklo_epi8(zero, m), dlo);
    const __m256i phi = _mm256_mulhi_epu16(_mm256_unpackhi_epi8(zero, m), dhi);
    if constexpr (Mode == 3)
      return _mm256_packus_epi16(Weigh(dlo, _mm256_sub_epi16(Lo(m), plo), flo),
                                 Weigh(dhi, _mm256_sub_epi16(Hi(m), phi), fhi));
    return _mm256_packus_epi16(Toward(dlo, plo, flo), Toward(dhi, phi, fhi));
  } else {
    __m256i b;
    if constexpr (Mode == 5)
      b = _mm256_or_si256(_mm256_subs_epu8(m, d),
                          _mm256_subs_epu8(d, _mm256_adds_epu8(m, _mm256_set1_epi8(1))));
    else if constexpr (Mode == 6)
      b = _mm256_max_epu8(m, d);
    else
      b = _mm256_min_epu8(m, d);
    return _mm256_packus_epi16(Toward(dlo, Lo(b), flo), Toward(dhi, Hi(b), fhi));
  }
}

// Screen needs d only as d << 8: (m * d) >> 8 is the high half of m * (d << 8), and
// (d << 8) + (b - d) * 2f holds d + floor((b - d) * f / 128) in its high byte, the low byte
// taking the remainder, so the weighting needs no arithmetic shift. b - d is never
// negative here.
VEK_AVX2 inline __m256i ScreenShifted(__m256i m, __m256i d8) {
  const __m256i f2 = _mm256_and_si256(Alpha16(m), _mm256_set1_epi16(0xFE));
  const __m256i delta = _mm256_sub_epi16(m, _mm256_mulhi_epu16(m, d8));
  return _mm256_srli_epi16(_mm256_add_epi16(d8, _mm256_mullo_epi16(delta, f2)), 8);
}

template <int Mode, sse2::TModKind Kind>
VEK_AVX2 inline __m256i Blend8(__m256i s, __m256i d, __m256i k, __m256i a) {
  // A plain modulation has m in bytes already.
  if constexpr (Mode >= 3 && Kind == sse2::kModPlain)
    return FromBytes<Mode>(_mm256_subs_epu8(s, _mm256_set1_epi8(1)), d);
  if constexpr (Mode == 4 && Kind != sse2::kModPlain) {
    // (s * k) >> 8 stays below 255, so it packs to bytes exactly, and a saturating byte
    // add is min(255, m + a) for eight pixels in one step.
    const __m256i zero = _mm256_setzero_si256();
    __m256i m = _mm256_packus_epi16(_mm256_mulhi_epu16(_mm256_unpacklo_epi8(zero, s), k),
                                    _mm256_mulhi_epu16(_mm256_unpackhi_epi8(zero, s), k));
    if constexpr (Kind == sse2::kModAny) m = _mm256_adds_epu8(m, _mm256_packus_epi16(a, a));
    return FromBytes<Mode>(m, d);
  }
  __m256i mlo, mhi;
  if constexpr (Kind == sse2::kModPlain) {
    const __m256i m = _mm256_subs_epu8(s, _mm256_set1_epi8(1));
    if constexpr (Mode == 1) return m;
    mlo = Lo(m);
    mhi = Hi(m);
  } else {
    const __m256i zero = _mm256_setzero_si256();
    mlo = Modulate<Kind>(_mm256_unpacklo_epi8(zero, s), k, a);
    mhi = Modulate<Kind>(_mm256_unpackhi_epi8(zero, s), k, a);
    if constexpr (Mode == 1) return _mm256_packus_epi16(mlo, mhi);
    if constexpr (Mode == 3)
      return _mm256_packus_epi16(ScreenShifted(mlo, _mm256_unpacklo_epi8(zero, d)),
                                 ScreenShifted(mhi, _mm256_unpackhi_epi8(zero, d)));
  }
  return _mm256_packus_epi16(Weight<Mode>(mlo, Lo(d)), Weight<Mode>(mhi, Hi(d)));
}

template <int Mode, sse2::TModKind Kind>
VEK_AVX2 void BlendSteps(const uint32_t* src, uint32_t* dst, int32_t count,
                         const TModulation& mod) {
  const __m256i k = Broadcast16(mod.k), a = Broadcast16(mod.a);
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i s = Load8(src + i);
    if constexpr (Mode == 1) {
      Store8(dst + i, Blend8<Mode, Kind>(s, s, k, a));
    } else {
      if (AllTransparent(s)) continue;
      Store8(dst + i, Blend8<Mode, Kind>(s, Load8(dst + i), k, a));
    }
  }
  sse2::BlendFrom<Mode, Kind>(i, src, dst, count, mod);
}

template <int Mode>
VEK_AVX2 void BlendMode(const uint32_t* src, uint32_t* dst, int32_t count, const TModulation& mod) {
  switch (sse2::ModKind(mod)) {
    case sse2::kModPlain:
      return BlendSteps<Mode, sse2::kModPlain>(src, dst, count, mod);
    case sse2::kModNoAdd:
      return BlendSteps<Mode, sse2::kModNoAdd>(src, dst, count, mod);
    default:
      return BlendSteps<Mode, sse2::kModAny>(src, dst, count, mod);
  }
}

VEK_AVX2 void BlendRow(int mode, const uint32_t* src, uint32_t* dst, int32_t count,
                       const TModulation& mod) {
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

template <int Mode>
VEK_AVX2 void FillMode(uint32_t color, uint32_t* dst, int32_t count) {
  const __m256i m = Broadcast16(color);
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i d = Load8(dst + i);
    Store8(dst + i, _mm256_packus_epi16(Weight<Mode>(m, Lo(d)), Weight<Mode>(m, Hi(d))));
  }
  sse2::FillFrom<Mode>(i, color, dst, count);
}

VEK_AVX2 void FillRow(int mode, uint32_t color, uint32_t* dst, int32_t count) {
  switch (mode) {
    case 2:
      return FillMode<2>(color, dst, count);
    case 3:
      return FillMode<3>(color, dst, count);
    case 4:
      return FillMode<4>(color, dst, count);
    case 5:
      return FillMode<5>(color, dst, count);
    case 6:
      return FillMode<6>(color, dst, count);
    case 7:
      return FillMode<7>(color, dst, count);
    default:
      return;
  }
}

VEK_AVX2 void CrossFadeRow(const uint32_t* a, const uint32_t* b, uint32_t* dst, int32_t count,
                           int32_t weight) {
  const __m256i w = _mm256_set1_epi16(static_cast<int16_t>(weight));
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i av = Load8(a + i), bv = Load8(b + i);
    Store8(dst + i, _mm256_packus_epi16(Toward(Lo(av), Lo(bv), w), Toward(Hi(av), Hi(bv), w)));
  }
  sse2::CrossFadeFrom(i, a, b, dst, count, weight);
}

VEK_AVX2 inline __m256i RuleWeight(__m256i a16, __m256i v) {
  const __m256i t = _mm256_slli_epi16(_mm256_sub_epi16(Alpha16(a16), v), 3);
  return _mm256_srli_epi16(
      _mm256_min_epi16(_mm256_max_epi16(t, _mm256_setzero_si256()), _mm256_set1_epi16(255)), 1);
}

VEK_AVX2 void RuleFadeRow(const uint32_t* a, const uint32_t* b, uint32_t* dst, int32_t count,
                          int32_t threshold) {
  const __m256i v = _mm256_set1_epi16(static_cast<int16_t>(threshold));
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i av = Load8(a + i), bv = Load8(b + i);
    const __m256i alo = Lo(av), ahi = Hi(av);
    Store8(dst + i, _mm256_packus_epi16(Toward(alo, Lo(bv), RuleWeight(alo, v)),
                                        Toward(ahi, Hi(bv), RuleWeight(ahi, v))));
  }
  sse2::RuleFadeFrom(i, a, b, dst, count, threshold);
}

VEK_AVX2 void HalfBlendRow(const uint32_t* src, uint32_t* dst, int32_t count) {
  const __m256i low7 = _mm256_set1_epi8(0x7F);
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i s = Load8(src + i), d = Load8(dst + i);
    Store8(dst + i, _mm256_add_epi8(_mm256_and_si256(_mm256_srli_epi16(s, 1), low7),
                                    _mm256_and_si256(_mm256_srli_epi16(d, 1), low7)));
  }
  sse2::HalfBlendFrom(i, src, dst, count);
}

VEK_AVX2 void AddRow(const uint32_t* src, uint32_t* dst, int32_t count, uint32_t c) {
  const __m256i cv = _mm256_set1_epi32(static_cast<int>(c));
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) Store8(dst + i, _mm256_adds_epu8(Load8(src + i), cv));
  sse2::AddFrom(i, src, dst, count, c);
}

VEK_AVX2 inline __m256i Negative16(__m256i s, __m256i f) {
  const __m256i x = _mm256_sub_epi16(_mm256_set1_epi16(255), _mm256_slli_epi16(s, 1));
  return _mm256_add_epi16(s, _mm256_srai_epi16(_mm256_mullo_epi16(x, f), 7));
}

VEK_AVX2 void NegativeRow(const uint32_t* src, uint32_t* dst, int32_t count, uint32_t factors) {
  const __m256i f = Broadcast16(factors);
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i s = Load8(src + i);
    Store8(dst + i, _mm256_packus_epi16(Negative16(Lo(s), f), Negative16(Hi(s), f)));
  }
  sse2::NegativeFrom(i, src, dst, count, factors);
}

}  // namespace

namespace {

VEK_AVX2 inline __m256i GlyphEight(uint64_t eight, __m256i c, __m256i d) {
  // Each pixel's weight in both 16-bit halves of its 32-bit lane, then spread to the
  // lane order of Lo and Hi.
  const __m256i w32 =
      _mm256_srli_epi32(_mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<int64_t>(eight))), 1);
  const __m256i w = _mm256_or_si256(w32, _mm256_slli_epi32(w32, 16));
  const __m256i oLo = Toward(Lo(d), c, _mm256_unpacklo_epi32(w, w));
  const __m256i oHi = Toward(Hi(d), c, _mm256_unpackhi_epi32(w, w));
  return _mm256_packus_epi16(oLo, oHi);
}

VEK_AVX2 void GlyphRowAvx2(const uint8_t* coverage, uint32_t color, uint32_t* dst, int32_t count) {
  const __m256i c = Broadcast16(color);
  int32_t i = 0;
  uint64_t eight;
  for (; i + 8 <= count; i += 8) {
    std::memcpy(&eight, coverage + i, 8);
    if (eight == 0) continue;  // most of a glyph's cell is background
    Store8(dst + i, GlyphEight(eight, c, Load8(dst + i)));
  }
  const int32_t rem = count - i;
  if (rem == 0) return;
  if (count >= 8) {
    // The row's last eight again, those already drawn at weight 0 (left as they are).
    std::memcpy(&eight, coverage + count - 8, 8);
    eight &= ~uint64_t{0} << (8 * (8 - rem));
    if (eight != 0) Store8(dst + count - 8, GlyphEight(eight, c, Load8(dst + count - 8)));
    return;
  }
  if (count < 4) return GlyphRowScalar(coverage, color, dst, count);
  const __m128i c4 = sse2::Broadcast16(color);
  uint32_t four;
  std::memcpy(&four, coverage, 4);
  if (four != 0) sse2::Store4(dst, sse2::GlyphFour(four, c4, sse2::Load4(dst)));
  if (count > 4) sse2::GlyphTail4(coverage, c4, dst, count, count - 4);
}

// Eight text pixels onto the background b: the weights shuffled straight into the high
// byte of each lane (w << 8), so one high multiply by 2 * (c - b) gives the floored step.
VEK_AVX2 inline __m256i GlyphEightPlain(uint64_t eight, __m256i delta2, __m256i b) {
  const uint64_t weights = (eight >> 1) & 0x7F7F7F7F7F7F7F7Full;
  const __m256i v = _mm256_set1_epi64x(static_cast<int64_t>(weights));
  const __m256i pickLo = _mm256_setr_epi8(-1, 0, -1, 0, -1, 0, -1, 0, -1, 1, -1, 1, -1, 1, -1, 1,
                                          -1, 4, -1, 4, -1, 4, -1, 4, -1, 5, -1, 5, -1, 5, -1, 5);
  const __m256i pickHi = _mm256_setr_epi8(-1, 2, -1, 2, -1, 2, -1, 2, -1, 3, -1, 3, -1, 3, -1, 3,
                                          -1, 6, -1, 6, -1, 6, -1, 6, -1, 7, -1, 7, -1, 7, -1, 7);
  const __m256i oLo =
      _mm256_add_epi16(b, _mm256_mulhi_epi16(delta2, _mm256_shuffle_epi8(v, pickLo)));
  const __m256i oHi =
      _mm256_add_epi16(b, _mm256_mulhi_epi16(delta2, _mm256_shuffle_epi8(v, pickHi)));
  return _mm256_packus_epi16(oLo, oHi);
}

VEK_AVX2 void GlyphBoxPlainAvx2(const uint8_t* coverage, int32_t coverageStride, uint32_t color,
                                uint32_t background, uint32_t* dst, int32_t dstStride,
                                int32_t count, int32_t rows) {
  if (count < 8)
    return GlyphBoxPlainSse2(coverage, coverageStride, color, background, dst, dstStride, count,
                             rows);
  const __m256i b = Broadcast16(background);
  const __m256i d = _mm256_sub_epi16(Broadcast16(color), b);
  const __m256i delta2 = _mm256_add_epi16(d, d);
  for (int32_t r = 0; r < rows; ++r) {
    const uint8_t* row = coverage + static_cast<ptrdiff_t>(r) * coverageStride;
    uint32_t* out = dst + static_cast<ptrdiff_t>(r) * dstStride;
    uint64_t eight;
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
      std::memcpy(&eight, row + i, 8);
      if (eight != 0) Store8(out + i, GlyphEightPlain(eight, delta2, b));
    }
    if (i == count) continue;
    // The last eight again: their result does not depend on what is there now.
    std::memcpy(&eight, row + count - 8, 8);
    if (eight != 0) Store8(out + count - 8, GlyphEightPlain(eight, delta2, b));
  }
}

VEK_AVX2 void FillPixelsAvx2(uint32_t* dst, int32_t count, uint32_t color) {
  const __m256i c = _mm256_set1_epi32(static_cast<int>(color));
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) Store8(dst + i, c);
  for (; i < count; ++i) dst[i] = color;
}

// Glyph-sized boxes: a call per row to memcpy costs more than the copy.
VEK_AVX2 void CopyBoxAvx2(const uint32_t* src, int32_t srcStride, uint32_t* dst,
                          int32_t dstStride, int32_t count, int32_t rows) {
  if (count < 8) return CopyBoxScalar(src, srcStride, dst, dstStride, count, rows);
  for (int32_t r = 0; r < rows; ++r) {
    const uint32_t* in = src + static_cast<ptrdiff_t>(r) * srcStride;
    uint32_t* out = dst + static_cast<ptrdiff_t>(r) * dstStride;
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) Store8(out + i, Load8(in + i));
    // The last eight again, overlapping what was just copied.
    if (i != count) Store8(out + count - 8, Load8(in + count - 8));
  }
}

}  // namespace

TCopyBox Avx2CopyBox() {
  return CpuFeatures().avx2 ? CopyBoxAvx2 : nullptr;
}

TFillPixels Avx2FillPixels() {
  return CpuFeatures().avx2 ? FillPixelsAvx2 : nullptr;
}

TGlyphRow Avx2GlyphRow() {
  return CpuFeatures().avx2 ? GlyphRowAvx2 : nullptr;
}

TGlyphBoxPlain Avx2GlyphBoxPlain() {
  return CpuFeatures().avx2 ? GlyphBoxPlainAvx2 : nullptr;
}

const TRowKernels* Avx2Kernels() {
  static const TRowKernels kernels{"avx2",      BlendRow,     FillRow, CrossFadeRow,
                                   RuleFadeRow, HalfBlendRow, AddRow,  NegativeRow};
  return CpuFeatures().avx2 ? &kernels : nullptr;
}

#else

const TRowKernels* Avx2Kernels() {
  return nullptr;
}

TGlyphRow Avx2GlyphRow() {
  return nullptr;
}

TGlyphBoxPlain Avx2GlyphBoxPlain() {
  return nullptr;
}

TFillPixels Avx2FillPixels() {
  return nullptr;
}

TCopyBox Avx2CopyBox() {
  return nullptr;
}

#endif

}  // namespace vek::blend
