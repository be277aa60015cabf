// Whole-rectangle colour effects, transition blends, the alpha setter, the thumbnail
// reduction and the content shift. Like the draws, they work on pixel pairs (an odd
// width leaves its last column) and obey the interlace field.
#include <algorithm>
#include <cmath>

#include "imaging/ARGB8888Clip.h"
#include "imaging/ARGB8888Lib.h"

namespace vek {

namespace {

inline int Chan(uint32_t v, int shift) {
  return static_cast<int>((v >> shift) & 0xFF);
}

// d + floor((b - d) * w / 128), clamped; w 0..127.
inline int Toward(int d, int b, int w) {
  return std::clamp(d + (((b - d) * w) >> 7), 0, 255);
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

// A colour effect is one table per channel (B, G, R, A) applied to the rectangle of src,
// written to the same rectangle of dest; the rectangle is also cut to dest's size.
void ApplyTables(const TARGB8888& src, TARGB8888* dest, float x1, float y1, float x2, float y2,
                 const uint8_t (&table)[4][256]) {
  if (!dest) return;
  int64_t left, top, w, h;
  if (!ClipRect(x1, y1, x2, y2, src.GetWidth(), src.GetHeight(), left, top, w, h)) return;
  w = std::min<int64_t>(w, dest->GetWidth() - left);
  h = std::min<int64_t>(h, dest->GetHeight() - top);
  if (w < 2 || h < 1) return;
  const int64_t count = w & ~int64_t{1};
  for (int64_t i = 0; i < h; ++i) {
    const int64_t y = top + i;
    if (!RowInField(y)) continue;
    const uint32_t* s = src.Row(static_cast<int32_t>(y)) + left;
    uint32_t* d = dest->Row(static_cast<int32_t>(y)) + left;
    for (int64_t j = 0; j < count; ++j) {
      const uint32_t p = s[j];
      d[j] = table[0][p & 0xFF] | (table[1][(p >> 8) & 0xFF] << 8) |
             (table[2][(p >> 16) & 0xFF] << 16) | (static_cast<uint32_t>(table[3][p >> 24]) << 24);
    }
  }
}

// Fills the four tables from f(s, colour channel, alpha).
template <class F>
void BuildTables(uint32_t color, uint8_t (&table)[4][256], F f) {
  const int a = Chan(color, 24);
  for (int c = 0; c < 4; ++c)
    for (int s = 0; s < 256; ++s)
      table[c][s] = static_cast<uint8_t>(std::clamp(f(s, Chan(color, 8 * c), a), 0, 255));
}

// Runs f(a, b-or-dest pixel) over the unscaled-clipped rectangle. a and b are read at
// the source rectangle (b also cut to its own size), dest written at the destination.
template <class F>
void BlendRows(const TARGB8888& a, const TARGB8888* b, TARGB8888* dest, float destX, float destY,
               float srcX1, float srcY1, float srcX2, float srcY2, F f) {
  if (!dest) return;
  if (std::isnan(destX) || std::isnan(destY) || std::isnan(srcX1) || std::isnan(srcY1) ||
      std::isnan(srcX2) || std::isnan(srcY2))
    return;
  if (!ClipUnscaled(destX, destY, srcX1, srcY1, srcX2, srcY2, static_cast<float>(a.GetWidth()),
                    static_cast<float>(a.GetHeight()), static_cast<float>(dest->GetWidth()),
                    static_cast<float>(dest->GetHeight())))
    return;
  int64_t w = Trunc(srcX2 - srcX1), h = Trunc(srcY2 - srcY1);
  const int64_t sx = Trunc(srcX1), sy = Trunc(srcY1), dx = Trunc(destX), dy = Trunc(destY);
  if (sx < 0 || sy < 0 || dx < 0 || dy < 0) return;
  w = std::min({w, a.GetWidth() - sx, dest->GetWidth() - dx});
  h = std::min({h, a.GetHeight() - sy, dest->GetHeight() - dy});
  if (b) {
    w = std::min<int64_t>(w, b->GetWidth() - sx);
    h = std::min<int64_t>(h, b->GetHeight() - sy);
  }
  if (w < 2 || h < 1) return;
  const int64_t count = w & ~int64_t{1};
  for (int64_t i = 0; i < h; ++i) {
    if (!RowInField(dy + i)) continue;
    const uint32_t* pa = a.Row(static_cast<int32_t>(sy + i)) + sx;
    const uint32_t* pb = b ? b->Row(static_cast<int32_t>(sy + i)) + sx : nullptr;
    uint32_t* pd = dest->Row(static_cast<int32_t>(dy + i)) + dx;
    for (int64_t j = 0; j < count; ++j) pd[j] = f(pa[j], pb ? pb[j] : pd[j]);
  }
}

// Every channel of a moved toward b by weight w (0..127).
inline uint32_t TowardPixel(uint32_t a, uint32_t b, int w) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8)
    out |= static_cast<uint32_t>(Toward(Chan(a, shift), Chan(b, shift), w)) << shift;
  return out;
}

}  // namespace

void TARGB8888::ColorFadeTo(TARGB8888* dest, uint32_t color, float x1, float y1, float x2,
                            float y2) const {
  uint8_t table[4][256];
  BuildTables(color, table,
              [](int s, int c, int a) { return ((s * (255 - a)) >> 8) + ((c * a) >> 8); });
  ApplyTables(*this, dest, x1, y1, x2, y2, table);
}

void TARGB8888::AddColorTo(TARGB8888* dest, uint32_t color, float x1, float y1, float x2,
                           float y2) const {
  uint8_t table[4][256];
  BuildTables(color, table, [](int s, int c, int a) { return std::min(255, s + c * a / 255); });
  ApplyTables(*this, dest, x1, y1, x2, y2, table);
}

void TARGB8888::NegativeTo(TARGB8888* dest, uint32_t color, float x1, float y1, float x2,
                           float y2) const {
  uint8_t table[4][256];
  BuildTables(color, table, [](int s, int c, int a) {
    const int f = (c * a / 255) >> 1;
    return s + (((255 - 2 * s) * f) >> 7);
  });
  ApplyTables(*this, dest, x1, y1, x2, y2, table);
}

void TARGB8888::ScaleBrightnessTo(TARGB8888* dest, uint32_t color, float x1, float y1, float x2,
                                  float y2) const {
  uint8_t table[4][256];
  BuildTables(color, table, [](int s, int c, int a) {
    const int k = 255 - (255 - c) * a / 255;
    return (s * k) >> 8;
  });
  ApplyTables(*this, dest, x1, y1, x2, y2, table);
}

void TARGB8888::CrossFadeTo(TARGB8888* dest, const TARGB8888* b, float destX, float destY,
                            float srcX1, float srcY1, float srcX2, float srcY2,
                            int32_t level) const {
  if (!b) return;
  const int g = (255 - std::clamp(level, 0, 255)) >> 1;
  BlendRows(*this, b, dest, destX, destY, srcX1, srcY1, srcX2, srcY2,
            [g](uint32_t a, uint32_t bp) { return TowardPixel(a, bp, g); });
}

void TARGB8888::RuleFadeTo(TARGB8888* dest, const TARGB8888* b, float destX, float destY,
                           float srcX1, float srcY1, float srcX2, float srcY2,
                           int32_t level) const {
  if (!b || level < 1) return;
  const int v = std::min(level, 255) * 288 / 255 - 32;
  BlendRows(*this, b, dest, destX, destY, srcX1, srcY1, srcX2, srcY2, [v](uint32_t a, uint32_t bp) {
    const int t = std::clamp(8 * (Chan(a, 24) - v), 0, 255) >> 1;
    return TowardPixel(a, bp, t);
  });
}

void TARGB8888::HalfBlendTo(TARGB8888* dest, float destX, float destY, float srcX1, float srcY1,
                            float srcX2, float srcY2) const {
  BlendRows(
      *this, nullptr, dest, destX, destY, srcX1, srcY1, srcX2, srcY2,
      [](uint32_t s, uint32_t d) { return ((s >> 1) & 0x7F7F7F7Fu) + ((d >> 1) & 0x7F7F7F7Fu); });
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
  TARGB8888 copy;
  copy.Assign(this);
  const float w = static_cast<float>(GetWidth()), h = static_cast<float>(GetHeight());
  FillRect(fillColor, 0, 0, w, h);
  copy.CopyTo(this, static_cast<float>(dx), static_cast<float>(dy), 0, 0, w, h);
}

}  // namespace vek
