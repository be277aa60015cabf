#include "imaging/ARGB8888Blend.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vek::blend {

namespace {

inline int Chan(uint32_t v, int shift) {
  return static_cast<int>((v >> shift) & 0xFF);
}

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

// m given per channel; dst pixel d.
inline uint32_t WeightPixel(int mode, uint32_t m, uint32_t d) {
  int f = Chan(m, 24) >> 1;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    int mc = Chan(m, shift), dc = Chan(d, shift);
    int v = dc + (((BlendValue(mode, mc, dc) - dc) * f) >> 7);  // >> floors negatives
    out |= static_cast<uint32_t>(std::clamp(v, 0, 255)) << shift;
  }
  return out;
}

inline uint32_t Modulate(uint32_t s, const TModulation& mod) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    int v = ((Chan(s, shift) * Chan(mod.k, shift)) >> 8) + Chan(mod.a, shift);
    out |= static_cast<uint32_t>(std::min(v, 255)) << shift;
  }
  return out;
}

}  // namespace

void BlendRowScalar(int mode, const uint32_t* src, uint32_t* dst, int32_t count,
                    const TModulation& mod) {
  for (int32_t i = 0; i + 1 < count; i += 2) {
    if (mode == 1) {
      dst[i] = Modulate(src[i], mod);
      dst[i + 1] = Modulate(src[i + 1], mod);
      continue;
    }
    if (((src[i] | src[i + 1]) >> 24) == 0) continue;
    dst[i] = WeightPixel(mode, Modulate(src[i], mod), dst[i]);
    dst[i + 1] = WeightPixel(mode, Modulate(src[i + 1], mod), dst[i + 1]);
  }
}

void FillRowScalar(int mode, uint32_t color, uint32_t* dst, int32_t count) {
  for (int32_t i = 0; i + 1 < count; i += 2) {
    dst[i] = WeightPixel(mode, color, dst[i]);
    dst[i + 1] = WeightPixel(mode, color, dst[i + 1]);
  }
}

#if defined(__SSE2__)

namespace {

// Two pixels widened to eight 16-bit lanes: the products of a channel pair fit in 16
// bits, so one register blends two pixels at once.
template <int Mode>
inline __m128i Weight(__m128i m, __m128i d) {
  __m128i f = _mm_srli_epi16(_mm_shufflehi_epi16(_mm_shufflelo_epi16(m, 0xFF), 0xFF), 1);
  __m128i b;
  if constexpr (Mode == 2) {
    b = m;
  } else if constexpr (Mode == 3) {
    b = _mm_sub_epi16(_mm_add_epi16(m, d), _mm_srli_epi16(_mm_mullo_epi16(m, d), 8));
  } else if constexpr (Mode == 4) {
    b = _mm_srli_epi16(_mm_mullo_epi16(m, d), 8);
  } else if constexpr (Mode == 5) {
    // Where m < d the ones' complement of m - d is d - m - 1.
    b = _mm_xor_si128(_mm_sub_epi16(m, d), _mm_cmpgt_epi16(d, m));
  } else if constexpr (Mode == 6) {
    b = _mm_max_epi16(m, d);
  } else {
    b = _mm_min_epi16(m, d);
  }
  // (b - d) * f fits 16 signed bits; the arithmetic shift floors; the pack clamps.
  return _mm_add_epi16(d, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(b, d), f), 7));
}

inline __m128i Modulate16(__m128i s, __m128i k, __m128i a) {
  __m128i m = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(s, k), 8), a);
  return _mm_min_epi16(m, _mm_set1_epi16(255));
}

inline bool AllTransparent(__m128i s) {
  __m128i alpha = _mm_and_si128(s, _mm_set1_epi32(static_cast<int>(0xFF000000u)));
  return _mm_movemask_epi8(_mm_cmpeq_epi32(alpha, _mm_setzero_si128())) == 0xFFFF;
}

template <int Mode>
void BlendRowSse(const uint32_t* src, uint32_t* dst, int32_t count, const TModulation& mod) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i k = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(mod.k)), zero);
  const __m128i a = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(mod.a)), zero);
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    __m128i* out = reinterpret_cast<__m128i*>(dst + i);
    __m128i mlo = Modulate16(_mm_unpacklo_epi8(s, zero), k, a);
    __m128i mhi = Modulate16(_mm_unpackhi_epi8(s, zero), k, a);
    if constexpr (Mode == 1) {
      _mm_storeu_si128(out, _mm_packus_epi16(mlo, mhi));
    } else {
      if (AllTransparent(s)) continue;
      __m128i d = _mm_loadu_si128(out);
      __m128i lo = Weight<Mode>(mlo, _mm_unpacklo_epi8(d, zero));
      __m128i hi = Weight<Mode>(mhi, _mm_unpackhi_epi8(d, zero));
      _mm_storeu_si128(out, _mm_packus_epi16(lo, hi));
    }
  }
  if (i < count) BlendRowScalar(Mode, src + i, dst + i, count - i, mod);
}

template <int Mode>
void FillRowSse(uint32_t color, uint32_t* dst, int32_t count) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i m = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(color)), zero);
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    __m128i* out = reinterpret_cast<__m128i*>(dst + i);
    __m128i d = _mm_loadu_si128(out);
    __m128i lo = Weight<Mode>(m, _mm_unpacklo_epi8(d, zero));
    __m128i hi = Weight<Mode>(m, _mm_unpackhi_epi8(d, zero));
    _mm_storeu_si128(out, _mm_packus_epi16(lo, hi));
  }
  if (i < count) FillRowScalar(Mode, color, dst + i, count - i);
}

}  // namespace

void BlendRowVector(int mode, const uint32_t* src, uint32_t* dst, int32_t count,
                    const TModulation& mod) {
  switch (mode) {
    case 1:
      return BlendRowSse<1>(src, dst, count, mod);
    case 2:
      return BlendRowSse<2>(src, dst, count, mod);
    case 3:
      return BlendRowSse<3>(src, dst, count, mod);
    case 4:
      return BlendRowSse<4>(src, dst, count, mod);
    case 5:
      return BlendRowSse<5>(src, dst, count, mod);
    case 6:
      return BlendRowSse<6>(src, dst, count, mod);
    case 7:
      return BlendRowSse<7>(src, dst, count, mod);
    default:
      return;
  }
}

void FillRowVector(int mode, uint32_t color, uint32_t* dst, int32_t count) {
  switch (mode) {
    case 2:
      return FillRowSse<2>(color, dst, count);
    case 3:
      return FillRowSse<3>(color, dst, count);
    case 4:
      return FillRowSse<4>(color, dst, count);
    case 5:
      return FillRowSse<5>(color, dst, count);
    case 6:
      return FillRowSse<6>(color, dst, count);
    case 7:
      return FillRowSse<7>(color, dst, count);
    default:
      return;
  }
}

#else

void BlendRowVector(int mode, const uint32_t* src, uint32_t* dst, int32_t count,
                    const TModulation& mod) {
  BlendRowScalar(mode, src, dst, count, mod);
}

void FillRowVector(int mode, uint32_t color, uint32_t* dst, int32_t count) {
  FillRowScalar(mode, color, dst, count);
}

#endif

}  // namespace vek::blend
