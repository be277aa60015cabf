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
  owedFrom_.assign(from_.size(), kEmptyFrom);
  owedTo_.assign(to_.size(), kEmptyTo);
  owedSurface_ = nullptr;  // the pixels are unknown: nothing is owed to them
  owedTop_ = owedBottom_ = 0;
  known_ = false;
}

bool TTextSurfaceMap::Touch(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  DropIfResized();
  if (!known_) return false;  // everything counts as touched already
  if (owedSurface_) SettleRows(y1, y2);
  return Mark(x1, y1, x2, y2);
}

bool TTextSurfaceMap::TouchWhole(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  DropIfResized();
  if (!known_) return false;
  const bool plain = Mark(x1, y1, x2, y2);
  if (owedSurface_) {
    if (plain)
      PayWithBox(x1, y1, x2, y2);
    else
      SettleRows(y1, y2);
  }
  return plain;
}

bool TTextSurfaceMap::Mark(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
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
  // either was. Rows are taken in the order that reads each one before it changes.
  const int32_t first = std::max(dy, 0), end = std::min(height_, height_ + dy);
  for (int32_t k = 0; k < end - first; ++k) {
    const auto r = static_cast<size_t>(dy < 0 ? first + k : end - 1 - k);
    const auto moved = static_cast<size_t>(static_cast<int32_t>(r) - dy);
    from_[r] = std::min(from_[r], from_[moved]);
    to_[r] = std::max(to_[r], to_[moved]);
  }
}

void TTextSurfaceMap::Refill(TARGB8888& surface, uint32_t color, bool deferred) {
  Settle();
  if (surface.GetWidth() != width_ || surface.GetHeight() != height_)
    Reset(surface.GetWidth(), surface.GetHeight());
  const bool all = !known_ || color != background_;
  background_ = color;
  known_ = width_ <= kMaxWidth;
  if (deferred && known_) {
    // What was touched is now owed; Settle left the owed rows empty for the swap.
    if (all) {
      std::fill(owedFrom_.begin(), owedFrom_.begin() + height_, int16_t{0});
      std::fill(owedTo_.begin(), owedTo_.begin() + height_, static_cast<int16_t>(width_));
      std::fill(from_.begin(), from_.end(), kEmptyFrom);
      std::fill(to_.begin(), to_.end(), kEmptyTo);
    } else {
      owedFrom_.swap(from_);
      owedTo_.swap(to_);
    }
    owedSurface_ = &surface;
    owedTop_ = 0;
    owedBottom_ = height_;
    return;
  }
  const blend::TFillPixels fill = blend::FillPixelsKernel();
  for (int32_t y = 0; y < height_; ++y) {
    const auto r = static_cast<size_t>(y);
    if (all)
      fill(surface.Row(y), width_, color);
    else if (from_[r] < to_[r])
      fill(surface.Row(y) + from_[r], to_[r] - from_[r], color);
  }
  std::fill(from_.begin(), from_.end(), kEmptyFrom);
  std::fill(to_.begin(), to_.end(), kEmptyTo);
}

void TTextSurfaceMap::Settle() {
  DropIfResized();
  if (owedSurface_) SettleRows(owedTop_, owedBottom_);
}

void TTextSurfaceMap::DropIfResized() {
  // Resized behind the map's back: the pixels are unknown and nothing is owed to them.
  if (owedSurface_ && (owedSurface_->GetWidth() != width_ || owedSurface_->GetHeight() != height_))
    Reset(owedSurface_->GetWidth(), owedSurface_->GetHeight());
}

void TTextSurfaceMap::SettleRows(int32_t y1, int32_t y2) {
  y1 = std::max(y1, owedTop_);
  y2 = std::min(y2, owedBottom_);
  if (y1 >= y2) return;
  const blend::TFillPixels fill = blend::FillPixelsKernel();
  for (int32_t y = y1; y < y2; ++y) {
    const auto r = static_cast<size_t>(y);
    if (owedFrom_[r] < owedTo_[r])
      fill(owedSurface_->Row(y) + owedFrom_[r], owedTo_[r] - owedFrom_[r], background_);
    owedFrom_[r] = kEmptyFrom;
    owedTo_[r] = kEmptyTo;
  }
  if (y1 == owedTop_) owedTop_ = y2;
  if (y2 == owedBottom_) owedBottom_ = y1;
  if (owedTop_ >= owedBottom_) owedSurface_ = nullptr;
}

void TTextSurfaceMap::PayWithBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  // Plain boxes lie inside the surface.
  const auto from = static_cast<int16_t>(x1), to = static_cast<int16_t>(x2);
  const blend::TFillPixels fill = blend::FillPixelsKernel();
  const auto payLeft = [&](int32_t y) {
    const auto r = static_cast<size_t>(y);
    fill(owedSurface_->Row(y) + owedFrom_[r], from - owedFrom_[r], background_);
  };
#if defined(__SSE2__)
  const __m128i boxFrom = _mm_set1_epi16(from), boxTo = _mm_set1_epi16(to);
  const auto step = [&](int32_t y, __m128i f, __m128i t) {
    auto* pf = reinterpret_cast<__m128i*>(owedFrom_.data() + y);
    auto* pt = reinterpret_cast<__m128i*>(owedTo_.data() + y);
    const __m128i of = _mm_loadu_si128(pf), ot = _mm_loadu_si128(pt);
    // Rows whose owed span meets the box; of those, the ones the box covers from the
    // left (or whole), from the right, or leaves a piece of on each side.
    const __m128i meets = _mm_and_si128(
        _mm_cmplt_epi16(of, ot), _mm_and_si128(_mm_cmplt_epi16(f, ot), _mm_cmplt_epi16(of, t)));
    const __m128i left = _mm_andnot_si128(_mm_cmplt_epi16(of, f), meets);
    const __m128i right = _mm_andnot_si128(left, _mm_andnot_si128(_mm_cmplt_epi16(t, ot), meets));
    const __m128i inner = _mm_andnot_si128(_mm_or_si128(left, right), meets);
    for (unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(inner)) & 0x5555u; bits != 0;
         bits &= bits - 1)
      payLeft(y + __builtin_ctz(bits) / 2);
    const __m128i moveFrom = _mm_or_si128(left, inner);
    _mm_storeu_si128(pf, _mm_or_si128(_mm_and_si128(moveFrom, t), _mm_andnot_si128(moveFrom, of)));
    _mm_storeu_si128(pt, _mm_or_si128(_mm_and_si128(right, f), _mm_andnot_si128(right, ot)));
  };
  const int32_t rows = y2 - y1;
  int32_t r = 0;
  for (; r + 8 <= rows; r += 8) step(y1 + r, boxFrom, boxTo);
  if (r < rows) {
    // Rows past the box take a box that meets nothing.
    const __m128i in = _mm_cmpgt_epi16(_mm_set1_epi16(static_cast<int16_t>(rows - r)),
                                       _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
    const auto pick = [&](__m128i box, int16_t past) {
      return _mm_or_si128(_mm_and_si128(in, box), _mm_andnot_si128(in, _mm_set1_epi16(past)));
    };
    step(y1 + r, pick(boxFrom, kEmptyFrom), pick(boxTo, kEmptyTo));
  }
#else
  for (int32_t y = y1; y < y2; ++y) {
    int16_t& of = owedFrom_[static_cast<size_t>(y)];
    int16_t& ot = owedTo_[static_cast<size_t>(y)];
    if (!(of < ot && from < ot && of < to)) continue;
    if (from <= of) {
      of = to;
    } else if (ot <= to) {
      ot = from;
    } else {
      payLeft(y);
      of = to;
    }
  }
#endif
}

}  // namespace vek
