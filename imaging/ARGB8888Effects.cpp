// Whole-rectangle colour effects, transition blends, the alpha setter, the thumbnail
// reduction and the content shift. Like the draws, they work on pixel pairs (an odd
// width leaves its last column) and obey the interlace field.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "imaging/ARGB8888Blend.h"
#include "imaging/ARGB8888Clip.h"
#include "imaging/ARGB8888Lib.h"

namespace vek {

namespace {

inline int Chan(uint32_t v, int shift) {
  return static_cast<int>((v >> shift) & 0xFF);
}

// The fill rule against one image; false when nothing of a pixel pair and a row remains.
// Gives the integer corner and extent.
bool ClipRect(float x1, float y1, float x2, float y2, int32_t width, int32_t height, int64_t& left,
              int64_t& top, int64_t& w, int64_t& h) {
  if (std::isnan(x1) || std::isnan(y1) || std::isnan(x2) || std::isnan(y2)) return false;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (x2 - x1 < 1 || y2 - y1 < 1) return false;
  x1 = std::max(0.0f, x1);
  y1 = std::max(0.0f, y1);
  x2 = std::min(x2, static_cast<float>(width));
  y2 = std::min(y2, static_cast<float>(height));
  if (x1 > width || y1 > height || x2 < 0 || y2 < 0) return false;
  w = Trunc(x2 - x1);
  h = Trunc(y2 - y1);
  left = Trunc(x1);
  top = Trunc(y1);
  w = std::min<int64_t>(w, width - left);
  h = std::min<int64_t>(h, height - top);
  return w >= 2 && h >= 1;
}

// Runs row(source row, dest row, count) over the rectangle of src clipped with the fill
// rule, written to the same rectangle of dest; the rectangle is also cut to dest's size.
template <class Row>
void EffectRows(const TARGB8888& src, TARGB8888* dest, float x1, float y1, float x2, float y2,
                Row row) {
  if (!dest) return;
  int64_t left, top, w, h;
  if (!ClipRect(x1, y1, x2, y2, src.GetWidth(), src.GetHeight(), left, top, w, h)) return;
  w = std::min<int64_t>(w, dest->GetWidth() - left);
  h = std::min<int64_t>(h, dest->GetHeight() - top);
  if (w < 2 || h < 1) return;
  const int32_t count = static_cast<int32_t>(w & ~int64_t{1});
  for (int64_t i = 0; i < h; ++i) {
    const int64_t y = top + i;
    if (!RowInField(y)) continue;
    row(src.Row(static_cast<int32_t>(y)) + left, dest->Row(static_cast<int32_t>(y)) + left, count);
  }
}

// The same byte in all four channels.
constexpr uint32_t Splat(uint32_t byte) {
  return byte * 0x01010101u;
}

// Per channel of color: f(channel, alpha), each result 0..255.
template <class F>
uint32_t PerChannel(uint32_t color, F f) {
  const int a = Chan(color, 24);
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8)
    out |= static_cast<uint32_t>(f(Chan(color, shift), a)) << shift;
  return out;
}

// Runs row(a row, b row or nullptr, dest row, count) over the unscaled-clipped rectangle:
// a and b read at the source rectangle (b also cut to its own size), dest written at the
// destination. With bCoversDest, nothing is drawn unless b is as large as the clipped
// rectangle placed at the destination point.
template <class Row>
void BlendRows(const TARGB8888& a, const TARGB8888* b, TARGB8888* dest, float destX, float destY,
               float srcX1, float srcY1, float srcX2, float srcY2, bool bCoversDest, Row row) {
  if (!dest) return;
  if (std::isnan(destX) || std::isnan(destY) || std::isnan(srcX1) || std::isnan(srcY1) ||
      std::isnan(srcX2) || std::isnan(srcY2))
    return;
  if (!ClipUnscaled(destX, destY, srcX1, srcY1, srcX2, srcY2, static_cast<float>(a.GetWidth()),
                    static_cast<float>(a.GetHeight()), static_cast<float>(dest->GetWidth()),
                    static_cast<float>(dest->GetHeight())))
    return;
  if (b && bCoversDest &&
      (destX + (srcX2 - srcX1) > static_cast<float>(b->GetWidth()) ||
       destY + (srcY2 - srcY1) > static_cast<float>(b->GetHeight())))
    return;
  int64_t w = Trunc(srcX2 - srcX1), h = Trunc(srcY2 - srcY1);
  const int64_t sx = Trunc(srcX1), sy = Trunc(srcY1), dx = Trunc(destX), dy = Trunc(destY);
  if (sx < 0 || sy < 0 || dx < 0 || dy < 0) return;
  w = std::min({w, a.GetWidth() - sx, dest->GetWidth() - dx});
  h = std::min({h, a.GetHeight() - sy, dest->GetHeight() - dy});
  if (b) {  // b is read at the source rectangle: never past its pixels
    w = std::min<int64_t>(w, b->GetWidth() - sx);
    h = std::min<int64_t>(h, b->GetHeight() - sy);
  }
  if (w < 2 || h < 1) return;
  // Writing into a picture that is read at another place: read a snapshot, so no pixel is
  // read after this blend wrote it, whatever the kernel's step.
  TARGB8888 snapshot;
  const TARGB8888* ra = &a;
  if ((dest == &a || dest == b) && (sx != dx || sy != dy)) {
    snapshot.Assign(dest);
    if (dest == &a) ra = &snapshot;
    if (dest == b) b = &snapshot;
  }
  const int32_t count = static_cast<int32_t>(w & ~int64_t{1});
  for (int64_t i = 0; i < h; ++i) {
    if (!RowInField(dy + i)) continue;
    const uint32_t* pa = ra->Row(static_cast<int32_t>(sy + i)) + sx;
    const uint32_t* pb = b ? b->Row(static_cast<int32_t>(sy + i)) + sx : nullptr;
    row(pa, pb, dest->Row(static_cast<int32_t>(dy + i)) + dx, count);
  }
}

}  // namespace

void TARGB8888::ColorFadeTo(TARGB8888* dest, uint32_t color, float x1, float y1, float x2,
                            float y2) const {
  // The mode-1 modulation: (s * k) >> 8 plus an add colour; the sum never exceeds 254.
  const uint32_t alpha = color >> 24;
  const blend::TModulation mod{Splat(255 - alpha),
                               PerChannel(color, [](int c, int a) { return (c * a) >> 8; })};
  EffectRows(*this, dest, x1, y1, x2, y2, [&](const uint32_t* s, uint32_t* d, int32_t count) {
    blend::Kernels().blendRow(kBlendCopy, s, d, count, mod);
  });
}

void TARGB8888::AddColorTo(TARGB8888* dest, uint32_t color, float x1, float y1, float x2,
                           float y2) const {
  const uint32_t c = MultiplyColor(color, Splat(color >> 24));
  EffectRows(*this, dest, x1, y1, x2, y2, [&](const uint32_t* s, uint32_t* d, int32_t count) {
    blend::Kernels().addRow(s, d, count, c);
  });
}

void TARGB8888::NegativeTo(TARGB8888* dest, uint32_t color, float x1, float y1, float x2,
                           float y2) const {
  const uint32_t factors = (MultiplyColor(color, Splat(color >> 24)) >> 1) & 0x7F7F7F7Fu;
  EffectRows(*this, dest, x1, y1, x2, y2, [&](const uint32_t* s, uint32_t* d, int32_t count) {
    blend::Kernels().negativeRow(s, d, count, factors);
  });
}

void TARGB8888::ScaleBrightnessTo(TARGB8888* dest, uint32_t color, float x1, float y1, float x2,
                                  float y2) const {
  const blend::TModulation mod{
      PerChannel(color, [](int c, int a) { return 255 - (255 - c) * a / 255; }), 0};
  EffectRows(*this, dest, x1, y1, x2, y2, [&](const uint32_t* s, uint32_t* d, int32_t count) {
    blend::Kernels().blendRow(kBlendCopy, s, d, count, mod);
  });
}

void TARGB8888::CrossFadeTo(TARGB8888* dest, const TARGB8888* b, float destX, float destY,
                            float srcX1, float srcY1, float srcX2, float srcY2,
                            int32_t level) const {
  if (!b) return;
  const int32_t g = (255 - std::clamp(level, 0, 255)) >> 1;
  BlendRows(*this, b, dest, destX, destY, srcX1, srcY1, srcX2, srcY2, false,
            [g](const uint32_t* pa, const uint32_t* pb, uint32_t* pd, int32_t count) {
              blend::Kernels().crossFadeRow(pa, pb, pd, count, g);
            });
}

void TARGB8888::RuleFadeTo(TARGB8888* dest, const TARGB8888* b, float destX, float destY,
                           float srcX1, float srcY1, float srcX2, float srcY2,
                           int32_t level) const {
  if (!b || level < 1) return;
  const int32_t v = std::min(level, 255) * 288 / 255 - 32;
  BlendRows(*this, b, dest, destX, destY, srcX1, srcY1, srcX2, srcY2, true,
            [v](const uint32_t* pa, const uint32_t* pb, uint32_t* pd, int32_t count) {
              blend::Kernels().ruleFadeRow(pa, pb, pd, count, v);
            });
}

void TARGB8888::HalfBlendTo(TARGB8888* dest, float destX, float destY, float srcX1, float srcY1,
                            float srcX2, float srcY2) const {
  BlendRows(*this, nullptr, dest, destX, destY, srcX1, srcY1, srcX2, srcY2, false,
            [](const uint32_t* ps, const uint32_t*, uint32_t* pd, int32_t count) {
              blend::Kernels().halfBlendRow(ps, pd, count);
            });
}

void TARGB8888::SetAlphaRect(int32_t alpha, float x1, float y1, float x2, float y2) {
  int64_t left, top, w, h;
  if (!ClipRect(x1, y1, x2, y2, GetWidth(), GetHeight(), left, top, w, h)) return;
  const uint32_t a = static_cast<uint32_t>(std::clamp(alpha, 0, 255)) << 24;
  const int64_t count = w & ~int64_t{1};
  for (int64_t i = 0; i < h; ++i) {
    if (!RowInField(top + i)) continue;
    uint32_t* d = Row(static_cast<int32_t>(top + i)) + left;
    for (int64_t j = 0; j < count; ++j) d[j] = (d[j] & 0x00FFFFFFu) | a;
  }
}

void TARGB8888::ShrinkTo(TARGB8888* dest, int32_t destX, int32_t destY, int32_t srcX1,
                         int32_t srcY1, int32_t srcX2, int32_t srcY2, int32_t factorX,
                         int32_t factorY) const {
  if (!dest) return;
  const int64_t fx = std::max(factorX, 1), fy = std::max(factorY, 1);
  // Boxes come only from inside this image, and land only inside dest.
  const int64_t sx1 = std::max(srcX1, 0), sy1 = std::max(srcY1, 0);
  const int64_t sx2 = std::min(srcX2, GetWidth()), sy2 = std::min(srcY2, GetHeight());
  if (sx2 <= sx1 || sy2 <= sy1) return;
  const int64_t ow = std::min<int64_t>((sx2 - sx1) / fx, int64_t{dest->GetWidth()} - destX);
  const int64_t oh = std::min<int64_t>((sy2 - sy1) / fy, int64_t{dest->GetHeight()} - destY);
  const int64_t area = fx * fy;
  for (int64_t j = std::max<int64_t>(0, -int64_t{destY}); j < oh; ++j) {
    uint32_t* d = dest->Row(static_cast<int32_t>(destY + j));
    for (int64_t i = std::max<int64_t>(0, -int64_t{destX}); i < ow; ++i) {
      int64_t r = 0, g = 0, b = 0;
      for (int64_t y = 0; y < fy; ++y) {
        const uint32_t* s = Row(static_cast<int32_t>(sy1 + j * fy + y)) + sx1 + i * fx;
        for (int64_t x = 0; x < fx; ++x) {
          r += Chan(s[x], 16);
          g += Chan(s[x], 8);
          b += Chan(s[x], 0);
        }
      }
      d[destX + i] = (static_cast<uint32_t>(r / area) << 16) |
                     (static_cast<uint32_t>(g / area) << 8) | static_cast<uint32_t>(b / area);
    }
  }
}

void TARGB8888::ShiftImage(uint32_t fillColor, int32_t dx, int32_t dy) {
  // In place, as a fill of the whole picture followed by a copy of the picture as it was
  // to (dx, dy) would leave it: the first kShiftRows rows of the field, the copy clipped
  // as an unscaled draw and cut to pixel pairs, the fill cut to pixel pairs.
  const int64_t width = GetWidth(), height = GetHeight();
  const int64_t rows = std::min<int64_t>(height, kShiftRows);
  const int64_t filled = width >= 2 ? (width & ~int64_t{1}) : 0;
  float fx = static_cast<float>(dx), fy = static_cast<float>(dy), sx1 = 0, sy1 = 0;
  float sx2 = static_cast<float>(width), sy2 = static_cast<float>(height);
  int64_t cx = 0, cy = 0, sx = 0, sy = 0, count = 0, copied = 0;
  if (ClipUnscaled(fx, fy, sx1, sy1, sx2, sy2, sx2, sy2, sx2, sy2)) {
    sx = Trunc(sx1), sy = Trunc(sy1), cx = Trunc(fx), cy = Trunc(fy);
    if (sx >= 0 && sy >= 0 && cx >= 0 && cy >= 0) {
      const int64_t w = std::min({int64_t{Trunc(sx2 - sx1)}, width - sx, width - cx});
      copied = std::min({int64_t{Trunc(sy2 - sy1)}, height - sy, height - cy});
      count = w >= 2 ? (w & ~int64_t{1}) : 0;
      if (count == 0) copied = 0;
    }
  }
  // Rows are taken in the order that reads each source row before it is written.
  const bool downward = cy > sy;
  const blend::TFillPixels fill = blend::FillPixelsKernel();
  const blend::TCopyBox copy = blend::CopyBoxKernel();
  const auto fillSpan = [&](uint32_t* row, int64_t from, int64_t to) {
    if (from < to) fill(row + from, static_cast<int32_t>(to - from), fillColor);
  };
  if (TInterlaceScope::ActiveParity() < 0) {
    // Every row of the picture takes part, so whole boxes of rows can go at once, each
    // read before the next one overwrites it, and the fills follow once nothing is left
    // to read.
    const int64_t band = std::clamp<int64_t>(rows - cy, 0, copied);
    const int64_t move = cx - sx;
    if (band > 0 && cy != sy) {
      // Rows moved to other rows, in boxes no taller than the move.
      const int64_t step = std::abs(cy - sy);
      for (int64_t done = 0; done < band; done += step) {
        const int64_t n = std::min(step, band - done);
        const int64_t at = downward ? band - done - n : done;
        copy(Row(static_cast<int32_t>(sy + at)) + sx, static_cast<int32_t>(width),
             Row(static_cast<int32_t>(cy + at)) + cx, static_cast<int32_t>(width),
             static_cast<int32_t>(count), static_cast<int32_t>(n));
      }
    } else if (band > 0 && (move <= -16 || move >= 16)) {
      // Rows moved along themselves, in columns no wider than the move, each for every
      // row at once.
      for (int64_t done = 0; done < count; done += std::abs(move)) {
        const int64_t n = std::min(std::abs(move), count - done);
        const int64_t at = move < 0 ? done : count - done - n;
        copy(Row(static_cast<int32_t>(sy)) + sx + at, static_cast<int32_t>(width),
             Row(static_cast<int32_t>(cy)) + cx + at, static_cast<int32_t>(width),
             static_cast<int32_t>(n), static_cast<int32_t>(band));
      }
    } else if (band > 0 && move != 0) {
      for (int64_t y = cy; y < cy + band; ++y)
        std::memmove(Row(static_cast<int32_t>(y)) + cx, Row(static_cast<int32_t>(y)) + sx,
                     static_cast<size_t>(count) * sizeof(uint32_t));
    }
    // Rows filled whole lie next to each other: one span when the width is even.
    const auto fillRows = [&](int64_t from, int64_t to) {
      if (from >= to) return;
      if (filled == width && (to - from) * width <= INT32_MAX) {
        fillSpan(Row(static_cast<int32_t>(from)), 0, (to - from) * width);
        return;
      }
      for (int64_t y = from; y < to; ++y) fillSpan(Row(static_cast<int32_t>(y)), 0, filled);
    };
    const int64_t top = band > 0 ? cy : rows;
    fillRows(0, top);
    for (int64_t y = top; y < top + band; ++y) {
      uint32_t* row = Row(static_cast<int32_t>(y));
      fillSpan(row, 0, std::min(cx, filled));
      fillSpan(row, cx + count, filled);
    }
    fillRows(top + band, rows);
    return;
  }
  for (int64_t k = 0; k < rows; ++k) {
    const int64_t y = downward ? rows - 1 - k : k;
    if (!RowInField(y)) continue;
    uint32_t* row = Row(static_cast<int32_t>(y));
    if (y >= cy && y < cy + copied) {
      const uint32_t* src = Row(static_cast<int32_t>(y - cy + sy)) + sx;
      if (cy != sy) {
        copy(src, 0, row + cx, 0, static_cast<int32_t>(count), 1);
      } else if (const int64_t move = cx - sx; move <= -16 || move >= 16) {
        // A row moved along itself, in pieces no longer than the move, each read before
        // the next one overwrites it.
        for (int64_t done = 0; done < count; done += std::abs(move)) {
          const int64_t n = std::min(std::abs(move), count - done);
          const int64_t at = move < 0 ? done : count - done - n;
          copy(src + at, 0, row + cx + at, 0, static_cast<int32_t>(n), 1);
        }
      } else if (move != 0) {
        std::memmove(row + cx, src, static_cast<size_t>(count) * sizeof(uint32_t));
      }
      fillSpan(row, 0, std::min(cx, filled));
      fillSpan(row, cx + count, filled);
    } else {
      fillSpan(row, 0, filled);
    }
  }
}

}  // namespace vek
