/*
 * Stores 32-bit pixel images and copies, blends, stretches and fills them. A draw first settles
 * its blend mode, then clips its float rectangles, truncates them to whole pixels, narrows them to
 * a row and column window, and hands each remaining row to a row blender or a plain memory copy.
 * Stretching adds a table of source columns and gathers each row into a scratch buffer before
 * blending. The innermost interlace scope is shared state that every draw consults row by row.
 * Drawing leaves the destination's ChangeStamp and HasAlpha as they were; only replacing or
 * dropping the whole pixel buffer takes a new stamp.
 */
#include "imaging/ARGB8888Lib.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "foundation/uMisc.h"
#include "imaging/ARGB8888Blend.h"
#include "imaging/ARGB8888Clip.h"
#include "platform/CpuFeatures.h"

namespace vek {

namespace {
// Next stamp to hand out, kept to 24 bits; a value comes round again after 16777216 calls.
uint32_t changeCounter = 0;
}  // namespace

namespace {
// The innermost open interlace scope; drawing happens on the main thread only.
const TInterlaceScope* activeInterlace = nullptr;
}  // namespace

// Scopes form a chain through outer_. Parity is 0 or 1, so field 3 selects the odd rows, and -1
// means every row. A scope made with on false therefore lifts the interlacing of the scope around
// it until it ends.
TInterlaceScope::TInterlaceScope(bool on, int32_t field)
    : outer_(activeInterlace), parity_(on ? field & 1 : -1) {
  activeInterlace = this;
}

// Puts the enclosing scope back, which is right only if scopes end in the reverse order of their
// creation, as local variables do.
TInterlaceScope::~TInterlaceScope() {
  activeInterlace = outer_;
}

int32_t TInterlaceScope::ActiveParity() {
  return activeInterlace ? activeInterlace->parity_ : -1;
}

// Returns the value before the step, so the first stamp is 0.
uint32_t NextChangeStamp() {
  uint32_t stamp = changeCounter;
  changeCounter = (changeCounter + 1) & 0xFFFFFF;
  return stamp;
}

bool HasMMX() {
  return CpuHasMMX();
}

uint32_t AddColorSaturated(uint32_t a, uint32_t b) {
  return AddARGBSaturated(a, b);
}
uint32_t MultiplyColor(uint32_t a, uint32_t b) {
  return MultiplyARGB(a, b);
}
uint32_t BlendColor(uint32_t a, uint32_t b, int32_t f) {
  return BlendARGB(a, b, f);
}

TARGB8888::TARGB8888() {
  Clear();
}

TARGB8888::~TARGB8888() = default;

// Swapping with an empty vector gives the memory back, which clear() would not do. HasAlpha falls
// back to true, the value that rules out the opaque shortcut in the draw methods.
void TARGB8888::Clear() {
  std::vector<uint32_t>().swap(pixels_);
  width_ = height_ = 0;
  ChangeStamp = NextChangeStamp();
  HasAlpha = true;
}

// The old image is gone even when the new size is refused: a false return leaves an empty image
// with a new stamp. On success every pixel is 0.
bool TARGB8888::SetSize(int32_t width, int32_t height) {
  Clear();
  // The product is taken in 64 bits, since two large sides could overflow 32.
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
      int64_t{width} * height > kMaxPixels)
    return false;
  pixels_.assign(static_cast<size_t>(width) * height, 0u);
  width_ = width;
  height_ = height;
  return true;
}

// Takes the buffer over without copying, but only if it holds exactly width * height pixels. On a
// false return this image is empty and the caller's vector has not been moved from.
bool TARGB8888::AdoptPixels(std::vector<uint32_t>&& pixels, int32_t width, int32_t height) {
  Clear();
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
      int64_t{width} * height > kMaxPixels ||
      pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
    return false;
  pixels_ = std::move(pixels);
  width_ = width;
  height_ = height;
  return true;
}

// The copy gets its own stamp from Clear, not the source's. Null and self are ignored; without the
// self test, Clear would destroy the pixels about to be copied.
void TARGB8888::Assign(const TARGB8888* source) {
  if (!source || source == this) return;
  Clear();
  pixels_ = source->pixels_;
  width_ = source->width_;
  height_ = source->height_;
  HasAlpha = source->HasAlpha;
}

// ANDs the pixels together: the top byte stays 0xFF only while every alpha so far is 0xFF. One
// pixel of 0x80FFFFFF brings it to 0x80, and the scan stops after that row. An empty image keeps
// true.
void TARGB8888::UpdateHasAlpha() {
  HasAlpha = true;
  if (pixels_.empty()) return;
  uint32_t all = 0xFFFFFFFFu;
  for (int32_t y = 0; y < height_; ++y) {
    const uint32_t* row = Row(y);
    for (int32_t x = 0; x < width_; ++x) all &= row[x];
    if ((all >> 24) != 0xFF) break;
  }
  HasAlpha = (all >> 24) != 0xFF;
}

uint32_t TARGB8888::Pixel(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return Row(y)[x];
}

// A point outside is ignored. HasAlpha does not follow the written colour, so it can be out of
// date until UpdateHasAlpha runs.
void TARGB8888::SetPixel(int32_t x, int32_t y, uint32_t color) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  Row(y)[x] = color;
}

namespace {

// CopyTo and FillRect pass this as their row window, so they leave destination rows 1024 and
// beyond untouched.
constexpr int32_t kRowWindowEnd = 1024;

}  // namespace

// Takes the row in the destination image, not in the blit, so neighbouring draws that start on
// different rows still fill the same field.
bool RowInField(int64_t row) {
  const int32_t parity = TInterlaceScope::ActiveParity();
  return parity < 0 || (row & 1) == parity;
}

namespace {

// Destination rows [first, end) of a blit of h rows starting at row top.
std::pair<int64_t, int64_t> RowRange(int64_t top, int64_t h, int32_t rowFrom, int32_t rowTo) {
  // With top 100, h 50 and the window [0, 120) this gives [0, 20). When the window misses the
  // blit, end is not above first, and callers must allow for that.
  return {std::max<int64_t>(0, rowFrom - top), std::min<int64_t>(h, rowTo - top)};
}

// Of a run of count pixels (whole pairs) from column left, the pairs that reach into
// the column window, as offsets into the run; empty when none do.
std::pair<int64_t, int64_t> ColumnRange(int64_t left, int64_t count, int32_t colFrom,
                                        int32_t colTo) {
  // Offsets are widened outwards to even values, so a pair is never split. With left 10, count 20
  // and the window [15, 23), a is 5 and b is 13, giving [4, 14): columns 14 to 23.
  const int64_t a = std::max<int64_t>(0, int64_t{colFrom} - left);
  const int64_t b = std::min<int64_t>(count, int64_t{colTo} - left);
  if (b <= a) return {0, 0};
  return {a & ~int64_t{1}, std::min<int64_t>(count, (b + 1) & ~int64_t{1})};
}

template <class... F>
bool AnyNaN(F... v) {
  return (std::isnan(v) || ...);
}

}  // namespace

// Source rectangle against the source, destination point against the destination.
bool ClipUnscaled(float& dx, float& dy, float& sx1, float& sy1, float& sx2, float& sy2, float sw,
                  float sh, float dw, float dh) {
  // Swapped corners are put in order, not mirrored.
  if (sx1 > sx2) std::swap(sx1, sx2);
  if (sy1 > sy2) std::swap(sy1, sy2);
  if (sx2 - sx1 < 1 || sy2 - sy1 < 1) return false;
  if (sx1 > sw || sy1 > sh || sx2 < 0 || sy2 < 0) return false;
  // Whatever is cut from one side's leading edge moves the other side equally: sx1 of -3 with dx
  // of 10 becomes sx1 0 and dx 13.
  if (sx1 < 0) {
    dx -= sx1;
    sx1 = 0;
  }
  if (sy1 < 0) {
    dy -= sy1;
    sy1 = 0;
  }
  sx2 = std::min(sx2, sw);
  sy2 = std::min(sy2, sh);
  if (dx > dw || dy > dh || dx + (sx2 - sx1) < 0 || dy + (sy2 - sy1) < 0) return false;
  // The same in reverse: dx of -4 skips the first 4 source pixels.
  if (dx < 0) {
    sx1 -= dx;
    dx = 0;
  }
  if (dy < 0) {
    sy1 -= dy;
    dy = 0;
  }
  // The overhang past the far edge is taken off the source's end, as the size of the draw is held
  // only in the source rectangle.
  if (dx + (sx2 - sx1) > dw) sx2 -= dx + (sx2 - sx1) - dw;
  if (dy + (sy2 - sy1) > dh) sy2 -= dy + (sy2 - sy1) - dh;
  return sx2 - sx1 >= 1 && sy2 - sy1 >= 1;
}

namespace {

// The point of b1..b2 that matches a' on a1..a2.
float Interpolate(float a, float a1, float a2, float b1, float b2) {
  // For a = 0 on -10..30 matched to 0..20 this gives (10 * 20 + 30 * 0) / 40 = 5. a1 and a2 must
  // differ.
  return static_cast<float>(((double{a} - a1) * b2 + (double{a2} - a) * b1) / (double{a2} - a1));
}

// Clamps [x1, x2] to [0, limit] and moves [o1, o2] so that it keeps matching.
void ClampEdges(float& x1, float& x2, float& o1, float& o2, float limit) {
  // Both ends are interpolated on the unclamped segment; using an already moved x1 for the second
  // end would change the scale.
  float ox1 = x1, ox2 = x2, oo1 = o1, oo2 = o2;
  if (x1 < 0) {
    x1 = 0;
    o1 = Interpolate(x1, ox1, ox2, oo1, oo2);
  }
  if (x2 > limit) {
    x2 = limit;
    o2 = Interpolate(x2, ox1, ox2, oo1, oo2);
  }
}

}  // namespace

bool ClipScaled(float& dx1, float& dy1, float& dx2, float& dy2, float& sx1, float& sy1, float& sx2,
                float& sy2, float sw, float sh, float dw, float dh) {
  if (dx1 > dx2) std::swap(dx1, dx2);
  if (dy1 > dy2) std::swap(dy1, dy2);
  if (sx1 > sx2) std::swap(sx1, sx2);
  if (sy1 > sy2) std::swap(sy1, sy2);
  // Checked before the first clamping and again before the second, because Interpolate divides by
  // these extents.
  auto extentsOk = [&] {
    return dx2 - dx1 >= 1 && dy2 - dy1 >= 1 && sx2 - sx1 >= 1 && sy2 - sy1 >= 1;
  };
  if (!extentsOk()) return false;
  ClampEdges(dx1, dx2, sx1, sx2, dw);
  ClampEdges(dy1, dy2, sy1, sy2, dh);
  if (dx1 > dw || dy1 > dh || dx2 < 0 || dy2 < 0 || !extentsOk()) return false;
  // The source is clamped after the destination, and pulls the destination in with it, so the part
  // outside the source is left undrawn. The extents may now be under 1; StretchDrawTo tests the
  // truncated size itself.
  ClampEdges(sx1, sx2, dx1, dx2, sw);
  ClampEdges(sy1, sy2, dy1, dy2, sh);
  return !(sx1 > sw || sy1 > sh || sx2 < 0 || sy2 < 0);
}

namespace {

// Scratch space for StretchDrawTo, kept between calls to save allocations.
thread_local std::vector<uint32_t> sampleRow;
thread_local std::vector<int32_t> sampleColumns;

}  // namespace

void TARGB8888::DrawTo(TARGB8888* dest, uint32_t addColor, float destX, float destY, float srcX1,
                       float srcY1, float srcX2, float srcY2, uint32_t tint, int32_t opacity,
                       uint8_t mode, int32_t rowFrom, int32_t rowTo, int32_t colFrom,
                       int32_t colTo) const {
  if (opacity <= 0 || !dest) return;
  opacity = std::min(opacity, 255);
  if (dest == this) {  // draw from a snapshot, so rows never read what this draw wrote
    TARGB8888 snapshot;
    snapshot.Assign(this);
    snapshot.DrawTo(dest, addColor, destX, destY, srcX1, srcY1, srcX2, srcY2, tint, opacity, mode,
                    rowFrom, rowTo, colFrom, colTo);
    return;
  }
  // Relies on HasAlpha being false only when every source alpha is 0xFF. The test looks at the
  // whole mode byte, whereas the blend number below drops the top bit.
  if (mode == kBlendAlpha && !HasAlpha && opacity == 255) mode = kBlendCopy;
  const int blendMode = mode & 0x7F;
  if (blendMode < 1 || blendMode > 7) return;
  // Comparisons with NaN are false, so a NaN destX would slip through every rejection in
  // ClipUnscaled and reach Trunc.
  if (AnyNaN(destX, destY, srcX1, srcY1, srcX2, srcY2)) return;
  if (!ClipUnscaled(destX, destY, srcX1, srcY1, srcX2, srcY2, static_cast<float>(width_),
                    static_cast<float>(height_), static_cast<float>(dest->width_),
                    static_cast<float>(dest->height_)))
    return;
  int64_t w = Trunc(srcX2 - srcX1), h = Trunc(srcY2 - srcY1);
  const int64_t sx = Trunc(srcX1), sy = Trunc(srcY1), dx = Trunc(destX), dy = Trunc(destY);
  // Float rounding at extreme values must never reach outside either image.
  if (sx < 0 || sy < 0 || dx < 0 || dy < 0) return;
  w = std::min({w, width_ - sx, dest->width_ - dx});
  h = std::min({h, height_ - sy, dest->height_ - dy});
  // Rows are drawn in pairs of pixels: a width of 7 draws 6 columns, and a width of 1 draws
  // nothing.
  if (w < 2 || h < 1) return;
  auto [c0, c1] = ColumnRange(dx, w & ~int64_t{1}, colFrom, colTo);
  const auto count = static_cast<int32_t>(c1 - c0);
  auto [first, end] = RowRange(dy, h, rowFrom, rowTo);
  if (end - first < 1 || count < 1) return;

  // With nothing to add, a white tint and full opacity, the source pixels go over unchanged, alpha
  // included. memcpy may be used because a draw onto itself has already gone through the snapshot,
  // so the rows cannot overlap.
  const bool pureCopy = blendMode == kBlendCopy && (addColor & 0xFFFFFF) == 0 &&
                        (tint & 0xFFFFFF) == 0xFFFFFF && opacity == 255;
  // Opacity takes the place of the tint's top byte: tint 0xFF8040 at opacity 128 becomes
  // 0x80FF8040.
  blend::TModulation mod{(tint & 0xFFFFFF) | (static_cast<uint32_t>(opacity) << 24),
                         addColor & 0xFFFFFF};
  for (int64_t i = first; i < end; ++i) {
    if (!RowInField(dy + i)) continue;
    const uint32_t* s = Row(static_cast<int32_t>(sy + i)) + sx + c0;
    uint32_t* d = dest->Row(static_cast<int32_t>(dy + i)) + dx + c0;
    if (pureCopy)
      std::memcpy(d, s, static_cast<size_t>(count) * sizeof(uint32_t));
    else
      blend::BlendRowVector(blendMode, s, d, count, mod);
  }
}

void TARGB8888::CopyTo(TARGB8888* dest, float destX, float destY, float srcX1, float srcY1,
                       float srcX2, float srcY2) const {
  DrawTo(dest, 0, destX, destY, srcX1, srcY1, srcX2, srcY2, 0xFFFFFF, 255, kBlendCopy, 0,
         kRowWindowEnd);
}

void TARGB8888::StretchDrawTo(TARGB8888* dest, uint32_t addColor, float destX1, float destY1,
                              float destX2, float destY2, float srcX1, float srcY1, float srcX2,
                              float srcY2, uint32_t tint, int32_t opacity, uint8_t mode,
                              int32_t rowFrom, int32_t rowTo, int32_t colFrom,
                              int32_t colTo) const {
  if (opacity <= 0 || !dest) return;
  opacity = std::min(opacity, 255);
  // Equal sizes need no sampling, so DrawTo does the whole job, including the snapshot and the
  // mode checks.
  if (srcX2 - srcX1 == destX2 - destX1 && srcY2 - srcY1 == destY2 - destY1) {
    DrawTo(dest, addColor, destX1, destY1, srcX1, srcY1, srcX2, srcY2, tint, opacity, mode, rowFrom,
           rowTo, colFrom, colTo);
    return;
  }
  if (dest == this) {
    TARGB8888 snapshot;
    snapshot.Assign(this);
    snapshot.StretchDrawTo(dest, addColor, destX1, destY1, destX2, destY2, srcX1, srcY1, srcX2,
                           srcY2, tint, opacity, mode, rowFrom, rowTo, colFrom, colTo);
    return;
  }
  if (mode == kBlendAlpha && !HasAlpha && opacity == 255) mode = kBlendCopy;
  const int blendMode = mode & 0x7F;
  if (blendMode < 1 || blendMode > 7) return;
  if (AnyNaN(destX1, destY1, destX2, destY2, srcX1, srcY1, srcX2, srcY2)) return;
  if (!ClipScaled(destX1, destY1, destX2, destY2, srcX1, srcY1, srcX2, srcY2,
                  static_cast<float>(width_), static_cast<float>(height_),
                  static_cast<float>(dest->width_), static_cast<float>(dest->height_)))
    return;
  int64_t W = Trunc(destX2 - destX1), H = Trunc(destY2 - destY1);
  if (W < 2 || H < 1) return;
  const int64_t dx = Trunc(destX1), dy = Trunc(destY1);
  const int64_t sx = std::max<int32_t>(0, Trunc(srcX1)), sy = std::max<int32_t>(0, Trunc(srcY1));
  // Steps are 12-bit fixed point, 4096 being one source pixel: 50 source columns over 100 give
  // 2048, so each column is used twice. They are computed before W and H are cut to the
  // destination below, so that cut does not alter the scale.
  const uint32_t stepX = static_cast<uint32_t>(Trunc((double{srcX2} - srcX1) * 4096.0 / W));
  const uint32_t stepY = static_cast<uint32_t>(Trunc((double{srcY2} - srcY1) * 4096.0 / H));
  // The fraction of the starting point, which sx and sy lose by truncation.
  const uint32_t fx = static_cast<uint32_t>(Trunc((srcX1 - std::trunc(srcX1)) * 4096.0));
  const uint32_t fy = static_cast<uint32_t>(Trunc((srcY1 - std::trunc(srcY1)) * 4096.0));
  if (dx < 0 || dy < 0 || width_ < 1 || height_ < 1) return;
  W = std::min<int64_t>(W, dest->width_ - dx);
  H = std::min<int64_t>(H, dest->height_ - dy);
  if (W < 2 || H < 1) return;
  const int32_t count = static_cast<int32_t>(W & ~int64_t{1});
  auto [first, end] = RowRange(dy, H, rowFrom, rowTo);
  auto [c0, c1] = ColumnRange(dx, count, colFrom, colTo);
  if (end - first < 1 || c1 <= c0) return;

  // The same source columns serve every row; out-of-range samples are held at the edge.
  auto clampTo = [](int64_t v, int32_t limit) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, 0, limit - 1));
  };
  // Indexed by offset from dx. Only [c0, c1) is filled and read; other entries may be left from
  // earlier draws.
  sampleColumns.resize(count);
  // Starts as if the columns before c0 had been stepped through, so a draw split into windows
  // samples the same pixels as one whole draw.
  uint32_t u = fx + stepX * static_cast<uint32_t>(c0);
  for (int64_t p = c0; p < c1; p += 2) {
    sampleColumns[p] = clampTo(sx + (u >> 12), width_);
    sampleColumns[p + 1] = clampTo(sx + ((u + stepX) >> 12), width_);
    u += 2 * stepX;
  }
  sampleRow.resize(count);
  blend::TModulation mod{(tint & 0xFFFFFF) | (static_cast<uint32_t>(opacity) << 24),
                         addColor & 0xFFFFFF};
  uint32_t v = fy + stepY * static_cast<uint32_t>(first);
  // v advances in the loop header so that rows skipped by interlacing still move the source
  // position on.
  for (int64_t i = first; i < end; ++i, v += stepY) {
    if (!RowInField(dy + i)) continue;
    const uint32_t* s = Row(clampTo(sy + (v >> 12), height_));
    for (int64_t c = c0; c < c1; ++c) sampleRow[c] = s[sampleColumns[c]];
    blend::BlendRowVector(blendMode, sampleRow.data() + c0,
                          dest->Row(static_cast<int32_t>(dy + i)) + dx + c0,
                          static_cast<int32_t>(c1 - c0), mod);
  }
}

void TARGB8888::FillRectBlend(uint32_t color, uint8_t mode, float x1, float y1, float x2, float y2,
                              int32_t rowFrom, int32_t rowTo, int32_t colFrom, int32_t colTo) {
  // Outside copy mode a colour of alpha 0 draws nothing; in copy mode it is stored as it is, which
  // can clear an area to transparent.
  if (mode != kBlendCopy && (color >> 24) == 0) return;
  if (mode == kBlendAlpha && (color >> 24) == 0xFF) mode = kBlendCopy;
  const int blendMode = mode & 0x7F;
  if (blendMode < 1 || blendMode > 7) return;
  if (AnyNaN(x1, y1, x2, y2)) return;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (x2 - x1 < 1 || y2 - y1 < 1) return;
  x1 = std::max(0.0f, x1);
  y1 = std::max(0.0f, y1);
  x2 = std::min(x2, static_cast<float>(width_));
  y2 = std::min(y2, static_cast<float>(height_));
  // Clamping moves only the near side of each edge, so a rectangle wholly outside ends up inverted
  // or beyond the image and is dropped here or by the size test below.
  if (x1 > width_ || y1 > height_ || x2 < 0 || y2 < 0) return;
  int64_t w = Trunc(x2 - x1), h = Trunc(y2 - y1);
  const int64_t left = Trunc(x1), top = Trunc(y1);
  w = std::min<int64_t>(w, width_ - left);
  h = std::min<int64_t>(h, height_ - top);
  if (w < 2 || h < 1) return;
  auto [c0, c1] = ColumnRange(left, w & ~int64_t{1}, colFrom, colTo);
  const auto count = static_cast<int32_t>(c1 - c0);
  if (count < 1) return;
  auto [first, end] = RowRange(top, h, rowFrom, rowTo);
  // A stored colour is filled into the first row only; the others copy that row.
  const uint32_t* filled = nullptr;
  for (int64_t i = first; i < end; ++i) {
    if (!RowInField(top + i)) continue;
    uint32_t* d = Row(static_cast<int32_t>(top + i)) + left + c0;
    if (blendMode != kBlendCopy) {
      blend::FillRowVector(blendMode, color, d, count);
    } else if (filled) {
      std::memcpy(d, filled, static_cast<size_t>(count) * sizeof(uint32_t));
    } else {
      std::fill_n(d, count, color);
      // Set at the first row really written, which need not be row first when interlacing skips
      // it.
      filled = d;
    }
  }
}

void TARGB8888::FillRect(uint32_t color, float x1, float y1, float x2, float y2) {
  FillRectBlend(color, kBlendCopy, x1, y1, x2, y2, 0, kRowWindowEnd);
}

void TARGB8888::FillRectMode(uint32_t colorA, uint32_t colorB, float x1, float y1, float x2,
                             float y2, int32_t alpha, uint8_t mode, int32_t rowFrom, int32_t rowTo,
                             int32_t colFrom, int32_t colTo) {
  // The alphas of both colours are discarded and the low byte of alpha is used: sum 0x102030 with
  // alpha 128 gives 0x80102030. It is not clamped, so 256 becomes 0.
  uint32_t color = (AddColorSaturated(colorA, colorB) & 0xFFFFFF) |
                   ((static_cast<uint32_t>(alpha) & 0xFF) << 24);
  FillRectBlend(color, mode, x1, y1, x2, y2, rowFrom, rowTo, colFrom, colTo);
}

}  // namespace vek
