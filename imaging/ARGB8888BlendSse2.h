// 128-bit row kernels: the baseline, and the tails of the wider kernels. Each step
// widens up to four pixels to eight 16-bit lanes per half; two-pixel tails load 64 bits
// and leave the upper half unused. Internal to the imaging library.
#pragma once
#if defined(__SSE2__)
#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "imaging/ARGB8888Blend.h"

namespace vek::blend::sse2 {

inline __m128i Lo(__m128i v) {
  return _mm_unpacklo_epi8(v, _mm_setzero_si128());
}
inline __m128i Hi(__m128i v) {
  return _mm_unpackhi_epi8(v, _mm_setzero_si128());
}
inline __m128i Load4(const uint32_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store4(uint32_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
inline __m128i Load2(const uint32_t* p) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}
inline void Store2(uint32_t* p, __m128i v) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}
inline __m128i Broadcast16(uint32_t pixel) {
  return Lo(_mm_set1_epi32(static_cast<int>(pixel)));
}
// Each pixel's alpha lane copied to its four lanes.
inline __m128i Alpha16(__m128i v) {
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xFF), 0xFF);
}
// Four text pixels toward c (Broadcast16 of the colour) by their four coverage bytes.
inline __m128i GlyphFour(uint32_t four, __m128i c, __m128i d) {
  const __m128i zero = _mm_setzero_si128();
  __m128i w = _mm_srli_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(four)), zero), 1);
  w = _mm_unpacklo_epi16(w, w);
  const __m128i wLo = _mm_unpacklo_epi32(w, w), wHi = _mm_unpackhi_epi32(w, w);
  const __m128i dLo = Lo(d), dHi = Hi(d);
  const __m128i oLo =
      _mm_add_epi16(dLo, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(c, dLo), wLo), 7));
  const __m128i oHi =
      _mm_add_epi16(dHi, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(c, dHi), wHi), 7));
  return _mm_packus_epi16(oLo, oHi);
}
// The last rem (1..3) pixels of a row of count >= 4 text pixels: the row's last four
// again, the ones already drawn at weight 0, which leaves them as they are.
inline void GlyphTail4(const uint8_t* coverage, __m128i c, uint32_t* dst, int32_t count,
                       int32_t rem) {
  uint32_t four;
  std::memcpy(&four, coverage + count - 4, 4);
  four &= ~0u << (8 * (4 - rem));
  if (four != 0) Store4(dst + count - 4, GlyphFour(four, c, Load4(dst + count - 4)));
}
// Four text pixels onto the background b (Broadcast16) by their coverage bytes; delta2
// holds 2 * (c - b) per lane, so that the high half of its product with w << 8 is
// floor((c - b) * w / 128).
inline __m128i GlyphFourPlain(uint32_t four, __m128i delta2, __m128i b) {
  const uint32_t weights = (four >> 1) & 0x7F7F7F7Fu;
  __m128i w = _mm_unpacklo_epi8(_mm_setzero_si128(), _mm_cvtsi32_si128(static_cast<int>(weights)));
  w = _mm_unpacklo_epi16(w, w);
  const __m128i oLo = _mm_add_epi16(b, _mm_mulhi_epi16(delta2, _mm_unpacklo_epi32(w, w)));
  const __m128i oHi = _mm_add_epi16(b, _mm_mulhi_epi16(delta2, _mm_unpackhi_epi32(w, w)));
  return _mm_packus_epi16(oLo, oHi);
}
inline __m128i PlainDelta2(uint32_t color, uint32_t background) {
  const __m128i d = _mm_sub_epi16(Broadcast16(color), Broadcast16(background));
  return _mm_add_epi16(d, d);
}
inline bool AllTransparent(__m128i s) {
  const __m128i alpha = _mm_and_si128(s, _mm_set1_epi32(static_cast<int>(0xFF000000u)));
  return _mm_movemask_epi8(_mm_cmpeq_epi32(alpha, _mm_setzero_si128())) == 0xFFFF;
}

// d + floor((b - d) * w / 128): the product fits 16 signed bits, the arithmetic shift
// floors, and the caller's pack clamps.
inline __m128i Toward(__m128i d, __m128i b, __m128i w) {
  return _mm_add_epi16(d, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(b, d), w), 7));
}

// b - d of each mode, formed directly: max(m, d) - d is m - d saturated at 0, and so on.
template <int Mode>
inline __m128i Delta(__m128i m, __m128i d) {
  if constexpr (Mode == 2) {
    return _mm_sub_epi16(m, d);
  } else if constexpr (Mode == 3) {  // screen: m + d - md/256 - d
    return _mm_sub_epi16(m, _mm_srli_epi16(_mm_mullo_epi16(m, d), 8));
  } else if constexpr (Mode == 4) {
    return _mm_sub_epi16(_mm_srli_epi16(_mm_mullo_epi16(m, d), 8), d);
  } else if constexpr (Mode == 5) {
    // Where m < d the ones' complement of m - d is d - m - 1.
    const __m128i x = _mm_sub_epi16(m, d);
    return _mm_sub_epi16(_mm_xor_si128(x, _mm_srai_epi16(x, 15)), d);
  } else if constexpr (Mode == 6) {
    return _mm_subs_epu16(m, d);
  } else {
    return _mm_sub_epi16(_mm_min_epi16(m, d), d);
  }
}

// d + floor((b - d) * f / 128) with f = m.A >> 1: the product fits 16 signed bits, the
// arithmetic shift floors, and the caller's pack clamps.
template <int Mode>
inline __m128i Weight(__m128i m, __m128i d) {
  const __m128i f = _mm_srli_epi16(Alpha16(m), 1);
  return _mm_add_epi16(d, _mm_srai_epi16(_mm_mullo_epi16(Delta<Mode>(m, d), f), 7));
}

// How much of the modulation a row needs. Plain is a white tint at opacity 255 with no add
// colour, where (s * 255) >> 8 is s - 1 saturated at 0.
enum TModKind { kModPlain, kModNoAdd, kModAny };

inline TModKind ModKind(const TModulation& mod) {
  if (mod.a != 0) return kModAny;
  return mod.k == 0xFFFFFFFFu ? kModPlain : kModNoAdd;
}

// (s * k) >> 8 is the high half of (s << 8) * k, and unpacking s above a zero byte gives
// s << 8 at no cost. Without an add colour the result stays below 255.
template <TModKind Kind>
inline __m128i Modulate(__m128i sShifted, __m128i k, __m128i a) {
  __m128i m = _mm_mulhi_epu16(sShifted, k);
  if constexpr (Kind == kModAny) m = _mm_min_epi16(_mm_add_epi16(m, a), _mm_set1_epi16(255));
  return m;
}

template <int Mode, TModKind Kind>
inline __m128i Blend4(__m128i s, __m128i d, __m128i k, __m128i a) {
  __m128i mlo, mhi;
  if constexpr (Kind == kModPlain) {
    const __m128i m = _mm_subs_epu8(s, _mm_set1_epi8(1));
    if constexpr (Mode == 1) return m;
    mlo = Lo(m);
    mhi = Hi(m);
  } else {
    const __m128i zero = _mm_setzero_si128();
    mlo = Modulate<Kind>(_mm_unpacklo_epi8(zero, s), k, a);
    mhi = Modulate<Kind>(_mm_unpackhi_epi8(zero, s), k, a);
    if constexpr (Mode == 1) return _mm_packus_epi16(mlo, mhi);
  }
  return _mm_packus_epi16(Weight<Mode>(mlo, Lo(d)), Weight<Mode>(mhi, Hi(d)));
}

// The loops below start at pixel i, so that wider kernels hand over their tails.
template <int Mode, TModKind Kind>
inline void BlendFrom(int32_t i, const uint32_t* src, uint32_t* dst, int32_t count,
                      const TModulation& mod) {
  const __m128i k = Broadcast16(mod.k), a = Broadcast16(mod.a);
  for (; i + 4 <= count; i += 4) {
    const __m128i s = Load4(src + i);
    if constexpr (Mode == 1) {
      Store4(dst + i, Blend4<Mode, Kind>(s, s, k, a));
    } else {
      if (AllTransparent(s)) continue;
      Store4(dst + i, Blend4<Mode, Kind>(s, Load4(dst + i), k, a));
    }
  }
  if (i + 2 <= count) {
    const __m128i s = Load2(src + i);
    if (Mode == 1 || !AllTransparent(s))
      Store2(dst + i, Blend4<Mode, Kind>(s, Load2(dst + i), k, a));
  }
}

template <int Mode>
inline __m128i Fill4(__m128i m, __m128i d) {
  return _mm_packus_epi16(Weight<Mode>(m, Lo(d)), Weight<Mode>(m, Hi(d)));
}

template <int Mode>
inline void FillFrom(int32_t i, uint32_t color, uint32_t* dst, int32_t count) {
  const __m128i m = Broadcast16(color);
  for (; i + 4 <= count; i += 4) Store4(dst + i, Fill4<Mode>(m, Load4(dst + i)));
  if (i + 2 <= count) Store2(dst + i, Fill4<Mode>(m, Load2(dst + i)));
}

inline __m128i CrossFade4(__m128i a, __m128i b, __m128i w) {
  return _mm_packus_epi16(Toward(Lo(a), Lo(b), w), Toward(Hi(a), Hi(b), w));
}

inline void CrossFadeFrom(int32_t i, const uint32_t* a, const uint32_t* b, uint32_t* dst,
                          int32_t count, int32_t weight) {
  const __m128i w = _mm_set1_epi16(static_cast<int16_t>(weight));
  for (; i + 4 <= count; i += 4) Store4(dst + i, CrossFade4(Load4(a + i), Load4(b + i), w));
  if (i + 2 <= count) Store2(dst + i, CrossFade4(Load2(a + i), Load2(b + i), w));
}

// clamp(8 * (alpha - v), 0, 255) >> 1 in every lane of each pixel; 8 * (alpha - v) stays
// within -2048..2288.
inline __m128i RuleWeight(__m128i a16, __m128i v) {
  const __m128i t = _mm_slli_epi16(_mm_sub_epi16(Alpha16(a16), v), 3);
  return _mm_srli_epi16(_mm_min_epi16(_mm_max_epi16(t, _mm_setzero_si128()), _mm_set1_epi16(255)),
                        1);
}

inline __m128i RuleFade4(__m128i a, __m128i b, __m128i v) {
  const __m128i alo = Lo(a), ahi = Hi(a);
  return _mm_packus_epi16(Toward(alo, Lo(b), RuleWeight(alo, v)),
                          Toward(ahi, Hi(b), RuleWeight(ahi, v)));
}

inline void RuleFadeFrom(int32_t i, const uint32_t* a, const uint32_t* b, uint32_t* dst,
                         int32_t count, int32_t threshold) {
  const __m128i v = _mm_set1_epi16(static_cast<int16_t>(threshold));
  for (; i + 4 <= count; i += 4) Store4(dst + i, RuleFade4(Load4(a + i), Load4(b + i), v));
  if (i + 2 <= count) Store2(dst + i, RuleFade4(Load2(a + i), Load2(b + i), v));
}

inline __m128i Half4(__m128i s, __m128i d) {
  const __m128i low7 = _mm_set1_epi8(0x7F);
  return _mm_add_epi8(_mm_and_si128(_mm_srli_epi16(s, 1), low7),
                      _mm_and_si128(_mm_srli_epi16(d, 1), low7));
}

inline void HalfBlendFrom(int32_t i, const uint32_t* src, uint32_t* dst, int32_t count) {
  for (; i + 4 <= count; i += 4) Store4(dst + i, Half4(Load4(src + i), Load4(dst + i)));
  if (i + 2 <= count) Store2(dst + i, Half4(Load2(src + i), Load2(dst + i)));
}

inline void AddFrom(int32_t i, const uint32_t* src, uint32_t* dst, int32_t count, uint32_t c) {
  const __m128i cv = _mm_set1_epi32(static_cast<int>(c));
  for (; i + 4 <= count; i += 4) Store4(dst + i, _mm_adds_epu8(Load4(src + i), cv));
  if (i + 2 <= count) Store2(dst + i, _mm_adds_epu8(Load2(src + i), cv));
}

// s + floor((255 - 2s) * f / 128); the product fits 16 signed bits.
inline __m128i Negative16(__m128i s, __m128i f) {
  const __m128i x = _mm_sub_epi16(_mm_set1_epi16(255), _mm_slli_epi16(s, 1));
  return _mm_add_epi16(s, _mm_srai_epi16(_mm_mullo_epi16(x, f), 7));
}

inline __m128i Negative4(__m128i s, __m128i f) {
  return _mm_packus_epi16(Negative16(Lo(s), f), Negative16(Hi(s), f));
}

inline void NegativeFrom(int32_t i, const uint32_t* src, uint32_t* dst, int32_t count,
                         uint32_t factors) {
  const __m128i f = Broadcast16(factors);
  for (; i + 4 <= count; i += 4) Store4(dst + i, Negative4(Load4(src + i), f));
  if (i + 2 <= count) Store2(dst + i, Negative4(Load2(src + i), f));
}

}  // namespace vek::blend::sse2

#endif
