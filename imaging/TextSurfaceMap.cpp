#include "imaging/TextSurfaceMap.h"

#include <algorithm>
#include <limits>

#include "imaging/ARGB8888Lib.h"

namespace vek {

namespace {

// An empty row: no box overlaps it, and a union with a box is the box.
constexpr int16_t kEmptyFrom = std::numeric_limits<int16_t>::max();
constexpr int16_t kEmptyTo = std::numeric_limits<int16_t>::min();

}  // namespace

void TTextSurfaceMap::Reset(int32_t width, int32_t height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  rows_.assign(static_cast<size_t>(height_), TSpan{kEmptyFrom, kEmptyTo});
  known_ = false;
}

bool TTextSurfaceMap::Touch(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (!known_) return false;  // everything counts as touched already
  const bool inside = x1 >= 0 && y1 >= 0 && x2 <= width_ && y2 <= height_;
  x1 = std::max(x1, 0), y1 = std::max(y1, 0);
  x2 = std::min(x2, width_), y2 = std::min(y2, height_);
  if (x1 >= x2 || y1 >= y2) return false;
  const auto from = static_cast<int16_t>(x1), to = static_cast<int16_t>(x2);
  bool overlap = false;
  for (auto y = static_cast<size_t>(y1); y < static_cast<size_t>(y2); ++y) {
    TSpan& s = rows_[y];
    overlap |= s.From < to && from < s.To;
    s.From = std::min(s.From, from);
    s.To = std::max(s.To, to);
  }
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
  const std::vector<TSpan> before = rows_;
  for (int32_t y = std::max(dy, 0); y < std::min(height_, height_ + dy); ++y) {
    TSpan& s = rows_[static_cast<size_t>(y)];
    const TSpan& moved = before[static_cast<size_t>(y - dy)];
    s.From = std::min(s.From, moved.From);
    s.To = std::max(s.To, moved.To);
  }
}

void TTextSurfaceMap::Refill(TARGB8888& surface, uint32_t color) {
  if (surface.GetWidth() != width_ || surface.GetHeight() != height_)
    Reset(surface.GetWidth(), surface.GetHeight());
  if (!known_ || color != background_) {
    if (!surface.Empty())
      std::fill(surface.Bits(),
                surface.Bits() + static_cast<size_t>(surface.Stride()) * surface.GetHeight(),
                color);
  } else {
    for (int32_t y = 0; y < height_; ++y) {
      const TSpan& s = rows_[static_cast<size_t>(y)];
      if (s.From < s.To) std::fill(surface.Row(y) + s.From, surface.Row(y) + s.To, color);
    }
  }
  std::fill(rows_.begin(), rows_.end(), TSpan{kEmptyFrom, kEmptyTo});
  background_ = color;
  known_ = width_ <= kMaxWidth;
}

}  // namespace vek
