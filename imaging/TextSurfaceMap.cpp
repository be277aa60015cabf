#include "imaging/TextSurfaceMap.h"

#include <algorithm>
#include <limits>

#include "imaging/ARGB8888Blend.h"
#include "imaging/ARGB8888Lib.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vek {

namespace {

// An empty row: no box overlaps it, and a union with a box is the box.
constexpr int16_t kEmptyFrom = std::numeric_limits<int16_t>::max();
constexpr int16_t kEmptyTo = std::numeric_limits<int16_t>::min();

}  // namespace

void TTextSurfaceMap::Reset(int32_t width, int32_t height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  from_.assign(static_cast<size_t>(height_) + kSlack, kEmptyFrom);
  to_.assign(static_cast<size_t>(height_) + kSlack, kEmptyTo);
  known_ = false;
}

bool TTextSurfaceMap::Touch(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (!known_) return false;  // everything counts as touched already
  const bool inside = x1 >= 0 && y1 >= 0 && x2 <= width_ && y2 <= height_;
  x1 = std::max(x1, 0), y1 = std::max(y1, 0);
  x2 = std::min(x2, width_), y2 = std::min(y2, height_);
  if (x1 >= x2 || y1 >= y2) return false;
  const auto from = static_cast<int16_t>(x1), to = static_cast<int16_t>(x2);
  int16_t* rowFrom = from_.data() + y1;
  int16_t* rowTo = to_.data() + y1;
  const int32_t rows = y2 - y1;
#if defined(__SSE2__)
  // Eight rows a step; the last step's rows past the box take a box that neither
  // overlaps nor widens them (from the largest column to the smallest), so no row is
  // left to a slower loop. The rows past the end are slack kept for this.
  const __m128i boxFrom = _mm_set1_epi16(from), boxTo = _mm_set1_epi16(to);
  __m128i hit = _mm_setzero_si128();
  const auto step = [&](int32_t r, __m128i f, __m128i t) {
    auto* pf = reinterpret_cast<__m128i*>(rowFrom + r);
    auto* pt = reinterpret_cast<__m128i*>(rowTo + r);
    const __m128i rf = _mm_loadu_si128(pf), rt = _mm_loadu_si128(pt);
    hit = _mm_or_si128(hit, _mm_and_si128(_mm_cmplt_epi16(rf, t), _mm_cmplt_epi16(f, rt)));
    _mm_storeu_si128(pf, _mm_min_epi16(rf, f));
    _mm_storeu_si128(pt, _mm_max_epi16(rt, t));
  };
  int32_t r = 0;
  for (; r + 8 <= rows; r += 8) step(r, boxFrom, boxTo);
  if (r < rows) {
    const __m128i in = _mm_cmpgt_epi16(_mm_set1_epi16(static_cast<int16_t>(rows - r)),
                                       _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
    const auto pick = [&](__m128i box, int16_t past) {
      return _mm_or_si128(_mm_and_si128(in, box), _mm_andnot_si128(in, _mm_set1_epi16(past)));
    };
    step(r, pick(boxFrom, kEmptyFrom), pick(boxTo, kEmptyTo));
  }
  const bool overlap = _mm_movemask_epi8(hit) != 0;
#else
  bool overlap = false;
  for (int32_t r = 0; r < rows; ++r) {
    overlap |= rowFrom[r] < to && from < rowTo[r];
    rowFrom[r] = std::min(rowFrom[r], from);
    rowTo[r] = std::max(rowTo[r], to);
  }
#endif
  return inside && !overlap;
}

void TTextSurfaceMap::Shifted(int32_t dx, int32_t dy, uint32_t fill) {
  if (!known_) return;
  // Only whole rows moving over the same background are followed; anything else makes
  // every pixel unknown until the next fill.
  if (dx != 0 || fill != background_ || dy <= -height_ || dy >= height_) {
    known_ = false;
    return;
  }
  if (dy == 0) return;
  // A row may keep its old pixels or take those from dy rows away; it is touched where
  // either was.
  const std::vector<int16_t> from = from_, to = to_;
  for (int32_t y = std::max(dy, 0); y < std::min(height_, height_ + dy); ++y) {
    const auto r = static_cast<size_t>(y), moved = static_cast<size_t>(y - dy);
    from_[r] = std::min(from_[r], from[moved]);
    to_[r] = std::max(to_[r], to[moved]);
  }
}

void TTextSurfaceMap::Refill(TARGB8888& surface, uint32_t color) {
  if (surface.GetWidth() != width_ || surface.GetHeight() != height_)
    Reset(surface.GetWidth(), surface.GetHeight());
  const blend::TFillPixels fill = blend::FillPixelsKernel();
  if (!known_ || color != background_) {
    for (int32_t y = 0; y < height_; ++y) fill(surface.Row(y), width_, color);
  } else {
    for (int32_t y = 0; y < height_; ++y) {
      const auto r = static_cast<size_t>(y);
      if (from_[r] < to_[r]) fill(surface.Row(y) + from_[r], to_[r] - from_[r], color);
    }
  }
  std::fill(from_.begin(), from_.end(), kEmptyFrom);
  std::fill(to_.begin(), to_.end(), kEmptyTo);
  background_ = color;
  known_ = width_ <= kMaxWidth;
}

}  // namespace vek
