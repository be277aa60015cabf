/*
 * Draws and measures Shift-JIS text on 32-bit bitmaps, from rasterised system faces or from paged
 * bitmap fonts. TARGB8888::DrawText splits the text into characters and hands each to the chosen
 * slot, turning to slot 0 when the answer is a zero extent. The slot passes the character to its
 * system or bitmap font, which returns the advance that places the next one. System fonts share
 * one process-wide glyph cache, a ring whose glyph pointers last only until their entry is reused
 * or the cache is cleared. This code takes no lock, so calls that reach the slots or the cache
 * must not overlap.
 */
#include "imaging/ARGB8888Font.h"

#include <algorithm>
#include <cmath>

#include "foundation/Saturate.h"
#include "foundation/uStreams.h"
#include "imaging/ARGB8888Blend.h"
#include "imaging/ARGB8888Clip.h"
#include "imaging/ARGB8888Lib.h"
#include "platform/GlyphRaster.h"
#include "platform/Sjis.h"

namespace vek {

namespace {

constexpr int32_t kGlyphCacheSize = 4096;
// In bytes. Faces that agree in their first 30 bytes get the same face number and so share glyphs.
constexpr size_t kCacheFaceLength = 30;
// Bytes of drawn glyph boxes kept across all cached glyphs.
constexpr size_t kTintBudget = size_t{4} << 20;

// d + floor((c - d) * w / 128) per channel, w in 0..127.
uint32_t WeighPixel(uint32_t d, uint32_t c, int32_t w) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int32_t dc = static_cast<int32_t>((d >> shift) & 0xFF);
    const int32_t cc = static_cast<int32_t>((c >> shift) & 0xFF);
    // The right shift rounds a negative product down, so darkening goes slightly further than
    // brightening: at w = 127, d = 0 and c = 255 give 253, while d = 200 and c = 0 give 200 - 199
    // = 1.
    const int32_t v = std::clamp(dc + (((cc - dc) * w) >> 7), 0, 255);
    out |= static_cast<uint32_t>(v) << shift;
  }
  return out;
}

// The walk shared by the slots and the fonts: each character drawn alone, the advance
// taken along the writing direction.
template <class F>
TTextExtent WalkText(std::string_view text, uint8_t wideLeadFrom, bool vertical, F&& drawChar) {
  // The sums are 64-bit so that a long text cannot overflow them; they are narrowed by Saturate
  // only when handed out.
  int64_t ax = 0, ay = 0;
  TTextExtent last;
  for (size_t pos = 0; pos < text.size();) {
    const size_t start = pos;
    const uint32_t ch = NextTextChar(text, pos, wideLeadFrom);
    // A character that reports a zero extent does not move the pen, so the next one is drawn at
    // the same place.
    last = drawChar(ch, text.substr(start, pos - start), ax, ay);
    if (vertical)
      ay += last.Y;
    else
      ax += last.X;
  }
  // Only the writing direction is summed; the other measure is that of the last character, not the
  // largest. Two characters of extent 16 by 32 give 32 by 32 horizontally and 16 by 64 vertically.
  return vertical ? TTextExtent{last.X, Saturate(ay)} : TTextExtent{Saturate(ax), last.Y};
}

// The upper limit on the height is what lets TSystemFont::DrawText fit its rendering within
// kMaxGlyphRendering once the factor is down to 1.
bool CellSizeAllowed(int32_t w, int32_t h) {
  return w > 0 && h > 0 && w <= kMaxGlyphRendering && h <= kMaxGlyphRendering;
}

}  // namespace

// The caller must keep pos below text.size(). A lead byte joins whatever byte follows, without a
// check of the second one: 82 A0 becomes 0x82A0 and pos moves by 2. Bytes A0 to DF stand alone,
// and so does a lead byte that ends the text.
uint32_t NextTextChar(std::string_view text, size_t& pos, uint8_t wideLeadFrom) {
  const uint8_t b = static_cast<uint8_t>(text[pos]);
  const bool lead = (b >= wideLeadFrom && b <= 0x9F) || b >= 0xE0;
  if (lead && pos + 1 < text.size()) {
    const uint32_t code = uint32_t{b} << 8 | static_cast<uint8_t>(text[pos + 1]);
    pos += 2;
    return code;
  }
  pos += 1;
  return b;
}

// The factor is how many samples are rendered per pixel along each axis. A quality outside 0 to 4
// gives 0, on which TSystemFont::DrawText draws nothing and returns a zero extent.
int32_t QualityFactor(int32_t quality) {
  static constexpr int32_t kFactors[] = {1, 2, 3, 4, 8};
  return quality >= 0 && quality <= 4 ? kFactors[quality] : 0;
}

TFontEffects DefaultFontEffects() {
  TFontEffects effects{};
  effects[0].Color = 0xFFFFFFFF;
  return effects;
}

// Finds the smallest box around coverage of 2 or more. Only the given box is searched, so the
// caller must know that nothing outside it is inked.
void TSystemFontGlyph::FindInk(const TGlyphBox& within) {
  const int32_t x1 = std::max(within.Left, 0), x2 = std::min(within.Right, Width);
  const int32_t y1 = std::max(within.Top, 0), y2 = std::min(within.Bottom, Height);
  // The box starts inside out, left at the far right and right at the far left, so the first inked
  // row sets both sides. If no row does, the last line turns it into an all-zero box.
  InkLeft = x2, InkTop = y2, InkRight = x1, InkBottom = 0;
  // Each row is searched from its ends only as far as the box found so far, and inside
  // it only when neither end widened it.
  for (int32_t y = y1; y < y2; ++y) {
    const uint8_t* row = Coverage.data() + static_cast<size_t>(y) * Width;
    bool inked = false;
    int32_t x = x1;
    while (x < InkLeft && row[x] < 2) ++x;
    if (x < InkLeft) {
      InkLeft = x;
      inked = true;
    }
    // Stopping at InkLeft matters on the first inked row: the pixel there is known to be ink, so
    // the search from the right ends just past it at the latest.
    int32_t end = x2;
    while (end > InkRight && end > InkLeft && row[end - 1] < 2) --end;
    if (end > InkRight && end > InkLeft) {
      InkRight = end;
      inked = true;
    }
    // With a box of columns 3 to 8 so far, a row inked only at column 5 widens neither side, yet
    // it must still extend the bottom.
    for (int32_t i = InkLeft; !inked && i < InkRight; ++i) inked = row[i] >= 2;
    if (inked) {
      InkTop = std::min(InkTop, y);
      InkBottom = y + 1;
    }
  }
  if (InkLeft >= InkRight) InkLeft = InkTop = InkRight = InkBottom = 0;
}

// Glyph cache

size_t TSystemFontCache::TKeyHash::operator()(const TKey& k) const {
  uint64_t h = 0xCBF29CE484222325ull;
  // Multiplying carries differences only towards the high bits, so the return line folds those
  // back into the low ones.
  for (uint32_t v : {static_cast<uint32_t>(k.Face), k.Char, static_cast<uint32_t>(k.CellWidth),
                     static_cast<uint32_t>(k.CellHeight), static_cast<uint32_t>(k.Factor),
                     uint32_t{k.Bold} << 1 | uint32_t{k.Italic}})
    h = (h ^ v) * 0x100000001B3ull;
  return static_cast<size_t>(h ^ (h >> 29));
}

// At least one entry is kept, because FindGlyph indexes the ring at once and takes its position
// modulo the size.
TSystemFontCache::TSystemFontCache(int32_t capacity)
    : entries_(static_cast<size_t>(std::max(capacity, 1))) {
  recent_.fill(-1);
}

// Every glyph pointer handed out dies here. The face list stays, so the numbers that fonts have
// remembered remain valid.
void TSystemFontCache::Clear() {
  // The ring fills from entry 0: the entries past the filled ones are empty already.
  for (size_t i = 0; i < filled_; ++i) entries_[i] = TEntry{};
  filled_ = 0;
  index_.clear();
  recent_.fill(-1);
  position_ = 0;
  tintBytes_ = 0;
}

// Makes the glyph's coloured copy over a flat background, or returns null for an empty or too
// large box. The pointer is for immediate use: a later call for another glyph may free the copy to
// stay within the budget.
const uint32_t* TSystemFontCache::MakeTint(const TSystemFontGlyph& glyph, const TGlyphBox& box,
                                           uint32_t color, uint32_t background) {
  const int64_t area = int64_t{box.Width()} * box.Height();
  if (box.Width() <= 0 || box.Height() <= 0 || area > kMaxTintPixels) return nullptr;
  const auto pixels = static_cast<size_t>(area);
  if (glyph.Tint.size() != pixels) {
    // The old copy leaves the count before the budget is tested, so a glyph that changes box size
    // is not charged twice.
    tintBytes_ -= glyph.Tint.size() * 4;
    // Swapping with an empty vector gives the memory back, which clear() would not promise.
    std::vector<uint32_t>().swap(glyph.Tint);
    if (tintBytes_ + pixels * 4 > kTintBudget) {
      // Going over the budget drops the copies of all cached glyphs at once, not just the oldest;
      // their coverage stays, so they can be tinted again without rendering.
      for (TEntry& e : entries_)
        if (e.Glyph) std::vector<uint32_t>().swap(e.Glyph->Tint);
      tintBytes_ = 0;
    }
    glyph.Tint.assign(pixels, background);
    tintBytes_ += pixels * 4;
  } else {
    std::fill(glyph.Tint.begin(), glyph.Tint.end(), background);
  }
  // The copy holds for this box, colour and background only, so they are recorded beside it.
  glyph.TintBox = box;
  glyph.TintColor = color;
  glyph.TintBackground = background;
  // The ink, where the box holds it; the rest of the box stays background.
  const int32_t x1 = std::max(glyph.InkLeft, box.Left), x2 = std::min(glyph.InkRight, box.Right);
  const int32_t y1 = std::max(glyph.InkTop, box.Top), y2 = std::min(glyph.InkBottom, box.Bottom);
  if (x1 < x2 && y1 < y2)
    blend::GlyphBoxPlainKernel()(
        glyph.Coverage.data() + static_cast<size_t>(y1) * glyph.Width + x1, glyph.Width, color,
        background,
        glyph.Tint.data() + static_cast<size_t>(y1 - box.Top) * box.Width() + (x1 - box.Left),
        box.Width(), x2 - x1, y2 - y1);
  return glyph.Tint.data();
}

// A number is the face's index in faces_, which only grows, so a number once given keeps its
// meaning. The shortened name is also the one handed to the rasteriser.
int32_t TSystemFontCache::FaceNumber(std::string_view face) {
  const std::string cut(face.substr(0, kCacheFaceLength));
  if (auto it = faceNumbers_.find(cut); it != faceNumbers_.end()) return it->second;
  faces_.push_back(cut);
  return faceNumbers_[cut] = static_cast<int32_t>(faces_.size() - 1);
}

// Looks the key up and renders it on a miss. Replacement goes by age of insertion, not by use:
// when the ring is full, the entry at position_ is overwritten even if it was just read.
TSystemFontCache::TResult TSystemFontCache::FindGlyph(const TKey& key) {
  const auto [faceNumber, ch, cellWidth, cellHeight, factor, bold, italic] = key;
  if (faceNumber < 0 || faceNumber >= static_cast<int32_t>(faces_.size())) return {};
  // A reference, so that both the hit and the miss below leave the slot pointing at the entry they
  // return.
  int32_t& recent = recent_[RecentSlot(ch)];
  if (auto it = index_.find(key); it != index_.end()) {
    recent = it->second;
    const TEntry& e = entries_[static_cast<size_t>(it->second)];
    return {e.Glyph.get(), e.Extent};
  }
  TEntry& slot = entries_[static_cast<size_t>(position_)];
  if (slot.Glyph) {
    // The old key must leave the index before the entry is reused, or it would lead to the new
    // glyph. Its recent_ slot is not reset, so an index read from there has to be checked against
    // the entry's key.
    index_.erase(slot.Key);
    tintBytes_ -= slot.Glyph->Tint.size() * 4;
  }
  slot.Glyph = std::make_unique<TSystemFontGlyph>();
  // A failed rendering is kept too, as a glyph with empty coverage and a zero extent, so the
  // rasteriser is not asked again until the entry is replaced.
  RenderGlyph({faces_[static_cast<size_t>(faceNumber)], bold, italic}, ch, cellWidth, cellHeight,
              factor, *slot.Glyph, slot.Extent);
  slot.Key = key;
  filled_ = std::max(filled_, static_cast<size_t>(position_) + 1);
  index_[key] = recent = position_;
  position_ = (position_ + 1) % static_cast<int32_t>(entries_.size());
  return {slot.Glyph.get(), slot.Extent};
}

// Renders a square of n times the cell height and reduces it by n. Every failure leaves the
// coverage empty and the extent zero, which DrawGlyph takes as nothing to draw.
void TSystemFontCache::RenderGlyph(const TFontKey& font, uint32_t ch, int32_t w, int32_t h,
                                   int32_t n, TSystemFontGlyph& glyph, TTextExtent& extent) {
  glyph = {};
  extent = {};
  if (w <= 0 || h <= 0 || n <= 0) return;
  const int32_t e = n * h;
  TGlyphRendering r;
  if (!GlyphRasterizer().Render(font.Face, ch, e, r)) return;
  const int32_t side = r.Side;
  // All indexing below relies on the coverage being exactly side by side, so other sizes are
  // refused.
  if (side < 0 || r.Coverage.size() != static_cast<size_t>(side) * side) return;
  // The text width is scaled by cell width over cell height, then brought down from the enlarged
  // rendering: w = 16, h = 32, n = 2 and a text width of 64 give 16 * 64 / 32 / 2 = 16.
  extent.X = static_cast<int32_t>((int64_t{w} * r.TextWidth / h) / n);
  extent.Y = static_cast<int32_t>((int64_t{h} * r.TextHeight / h) / n);
  // Only what the rasteriser inked is read again, so that a glyph costs what it draws
  // rather than its whole square.
  const TGlyphBox ink{std::clamp(r.InkLeft, 0, side), std::clamp(r.InkTop, 0, side),
                      std::clamp(r.InkRight, 0, side), std::clamp(r.InkBottom, 0, side)};
  if (n == 1) {
    // A rendering's pixels are 0 or 255: its ink box is the glyph's.
    glyph.Width = glyph.Height = side;
    // Without supersampling the glyph keeps the rasteriser's square, so its width is the side and
    // not the cell width.
    glyph.Coverage = std::move(r.Coverage);
    glyph.InkLeft = ink.Left, glyph.InkTop = ink.Top;
    glyph.InkRight = ink.Right, glyph.InkBottom = ink.Bottom;
    if (ink.Width() <= 0 || ink.Height() <= 0)
      glyph.InkLeft = glyph.InkTop = glyph.InkRight = glyph.InkBottom = 0;
    return;
  }
  // Box filter; what lies beyond the square (a cell wider than high) is background.
  glyph.Width = w;
  glyph.Height = h;
  glyph.Coverage.assign(static_cast<size_t>(w) * h, 0);
  // Rounded outwards so that partly inked cells are included: ink columns 5 to 9 (end excluded)
  // with n = 4 give cells 1 to 3, that is samples 4 to 11.
  const TGlyphBox cells{ink.Left / n, ink.Top / n, std::min((ink.Right + n - 1) / n, w),
                        std::min((ink.Bottom + n - 1) / n, h)};
  const int32_t area = n * n;
  for (int32_t y = cells.Top; y < cells.Bottom; ++y)
    for (int32_t x = cells.Left; x < cells.Right; ++x) {
      int32_t sum = 0;
      for (int32_t j = 0; j < n; ++j) {
        const int32_t sy = n * y + j;
        if (sy >= side) break;
        const uint8_t* row = r.Coverage.data() + static_cast<size_t>(sy) * side;
        for (int32_t i = 0; i < n; ++i) {
          const int32_t sx = n * x + i;
          if (sx >= side) break;
          sum += row[sx];
        }
      }
      // The divisor is the full n * n even where the block hangs over the square. Two inked
      // samples of four give 510 / 4 = 127; a single one at n = 8 gives 255 / 64 = 3, still enough
      // to count as ink.
      glyph.Coverage[static_cast<size_t>(y) * w + x] =
          static_cast<uint8_t>(std::min(255, sum / area));
    }
  glyph.FindInk(cells);
}

TSystemFontCache& SystemFontCache() {
  static TSystemFontCache cache(kGlyphCacheSize);
  return cache;
}

// Installed faces

TSystemFont::TSystemFont(std::string_view face, uint8_t style, int32_t quality,
                         const TFontEffects& effects, bool centre)
    : face_(face.starts_with('@') ? face.substr(1) : face),
      style_(style),
      quality_(quality),
      effects_(effects),
      centre_(centre) {
  // Layers with alpha 0 are dropped and the rest keep their order, in which they are drawn, so
  // later ones lie on top.
  for (const TFontEffect& layer : effects_)
    if ((layer.Color >> 24) != 0) drawnLayers_[static_cast<size_t>(drawnLayerCount_++)] = layer;
}

TTextExtent TSystemFont::DrawText(TARGB8888* bitmap, std::string_view text, int32_t x, int32_t y,
                                  int32_t cellWidth, int32_t cellHeight, uint32_t color,
                                  bool vertical, ITextCanvas* canvas) {
  int32_t factor = QualityFactor(quality_);
  if (factor == 0 || !CellSizeAllowed(cellWidth, cellHeight)) return {};
  // The factor steps down 8, 4, 3, 2, 1 until the rendering fits, so large text loses smoothing
  // rather than failing.
  while (factor > 1 && factor * cellHeight > kMaxGlyphRendering)
    factor = factor == 8 ? 4 : factor - 1;
  const int32_t faceNumber = FaceNumber();
  return WalkText(text, 0x81, vertical, [&](uint32_t ch, std::string_view, int64_t ax, int64_t ay) {
    return DrawGlyph(bitmap, ch, Saturate(x + ax), Saturate(y + ay), cellWidth, cellHeight, color,
                     vertical, factor, faceNumber, canvas);
  });
}

TTextExtent TSystemFont::DrawGlyph(TARGB8888* bitmap, uint32_t ch, int32_t x, int32_t y,
                                   int32_t cellWidth, int32_t cellHeight, uint32_t color,
                                   bool vertical, int32_t factor) {
  // Uses the factor as given, without the size test and the lowering that DrawText does.
  return DrawGlyph(bitmap, ch, x, y, cellWidth, cellHeight, color, vertical, factor, FaceNumber());
}

int32_t TSystemFont::FaceNumber() {
  // A negative number means the cache has not been asked yet; the answer is kept for the life of
  // the font.
  if (faceNumber_ < 0) faceNumber_ = SystemFontCache().FaceNumber(face_);
  return faceNumber_;
}

TTextExtent TSystemFont::DrawGlyph(TARGB8888* bitmap, uint32_t ch, int32_t x, int32_t y,
                                   int32_t cellWidth, int32_t cellHeight, uint32_t color,
                                   bool vertical, int32_t factor, int32_t faceNumber,
                                   ITextCanvas* canvas) {
  // The two spaces are answered before the cache is reached: half a cell for the single-byte one,
  // a full cell for the double-byte one.
  if (ch == 0x20) return {cellWidth / 2, cellHeight};
  if (ch == 0x8140) return {cellWidth, cellHeight};
  // The drawing font is the face in its regular style: the style byte is only recorded.
  const auto [glyph, extent] =
      SystemFontCache().GetGlyph(faceNumber, false, false, ch, cellWidth, cellHeight, factor);
  // Without a bitmap the call only measures, though the glyph is still rendered and cached.
  if (!bitmap || !glyph || glyph->Coverage.empty()) return extent;
  // Centring moves the drawing but not the advance returned: an extent of 20 in a cell of 32
  // shifts by 6. A glyph wider than its cell is not shifted.
  const int64_t shift =
      !vertical && centre_ ? std::max<int64_t>(0, int64_t{cellWidth} - extent.X) / 2 : 0;
  const int64_t bw = bitmap->GetWidth(), bh = bitmap->GetHeight();
  static const blend::TCopyBox copyBox = blend::CopyBoxKernel();
  if (color != layerColorsFor_) {
    // Text runs in one colour: the layers' products are worked out once for it.
    for (int32_t i = 0; i < drawnLayerCount_; ++i)
      layerColors_[static_cast<size_t>(i)] =
          MultiplyColor(drawnLayers_[static_cast<size_t>(i)].Color, color);
    layerColorsFor_ = color;
  }
  // On plain pixels the glyph's cell with its ink is written whole, background and all:
  // a line's cells then meet, so what a deferred page clear still owes under them needs
  // no fill of its own.
  const TGlyphBox whole{std::min(glyph->InkLeft, 0), std::min(glyph->InkTop, 0),
                        std::max(glyph->InkRight, vertical ? glyph->Width : extent.X),
                        std::max(glyph->InkBottom, vertical ? extent.Y : glyph->Height)};
  const bool keepWhole =
      int64_t{whole.Width()} * whole.Height() <= TSystemFontCache::kMaxTintPixels;
  for (int32_t i = 0; i < drawnLayerCount_; ++i) {
    // A layer of alpha 0 is left out: its product with any colour has alpha 0.
    const TFontEffect& layer = drawnLayers_[static_cast<size_t>(i)];
    const uint32_t c = layerColors_[static_cast<size_t>(i)];
    if ((c >> 24) == 0) continue;
    const int64_t left = x + shift + layer.DX, top = int64_t{y} + layer.DY;
    const int64_t x1 = std::max<int64_t>(0, left + glyph->InkLeft);
    const int64_t x2 = std::min<int64_t>(bw, left + glyph->InkRight);
    const int64_t y1 = std::max<int64_t>(0, top + glyph->InkTop);
    const int64_t y2 = std::min<int64_t>(bh, top + glyph->InkBottom);
    if (x2 <= x1 || y2 <= y1) continue;
    const auto bx1 = static_cast<int32_t>(x1), by1 = static_cast<int32_t>(y1);
    const auto bx2 = static_cast<int32_t>(x2), by2 = static_cast<int32_t>(y2);
    if (canvas) {
      const int64_t wx1 = left + whole.Left, wy1 = top + whole.Top;
      const int64_t wx2 = left + whole.Right, wy2 = top + whole.Bottom;
      // The copy is written unclipped, so the whole box must lie inside the bitmap. If TouchWhole
      // then declines, the layer goes to the blending at the end of the loop without a call to
      // Touch.
      if (keepWhole && wx1 >= 0 && wy1 >= 0 && wx2 <= bw && wy2 <= bh) {
        const auto px = static_cast<int32_t>(wx1), py = static_cast<int32_t>(wy1);
        if (canvas->TouchWhole(px, py, static_cast<int32_t>(wx2), static_cast<int32_t>(wy2))) {
          // Within the size kept, a box holding ink always has its copy.
          copyBox(SystemFontCache().Tinted(*glyph, whole, c, canvas->Background()), whole.Width(),
                  bitmap->Row(py) + px, bitmap->Stride(), whole.Width(), whole.Height());
          continue;
        }
      } else if (canvas->Touch(bx1, by1, bx2, by2)) {
        // Known without reading the pixels.
        blend::GlyphBoxPlainKernel()(
            glyph->Coverage.data() + (y1 - top) * glyph->Width + (x1 - left), glyph->Width, c,
            canvas->Background(), bitmap->Row(by1) + bx1, bitmap->Stride(), bx2 - bx1, by2 - by1);
        continue;
      }
    }
    // Whole rows of the ink box: per-row spans cost more in short steps than they save.
    blend::GlyphBox(glyph->Coverage.data() + (y1 - top) * glyph->Width + (x1 - left), glyph->Width,
                    c, bitmap->Row(by1) + bx1, bitmap->Stride(), bx2 - bx1, by2 - by1);
  }
  return extent;
}

// Bitmap fonts

int32_t BitmapFontIndex(uint32_t code) {
  // Packs the code ranges into one table without gaps: 0x8140 becomes 0x0140 and 0xE000 becomes
  // 0x2000. Codes outside them share index 0.
  if (code <= 0xFF) return static_cast<int32_t>(code);
  if (code >= 0x8100 && code <= 0x9FFF) return static_cast<int32_t>(code - 0x8000);
  if (code >= 0xE000 && code <= 0xFFFF) return static_cast<int32_t>(code - 0xC000);
  return 0;
}

void TBitmapFont::Clear() {
  halves_ = {};
}

TTextExtent TBitmapFont::DrawText(TARGB8888* bitmap, std::string_view text, int32_t x, int32_t y,
                                  int32_t cellWidth, int32_t cellHeight, uint32_t color,
                                  bool vertical, ITextCanvas* canvas) const {
  // Each writing direction has its own pages. If that half has none, the zero extent makes
  // TARGB8888::DrawText try slot 0.
  const THalf& half = halves_[vertical ? 1 : 0];
  if (half.Pages.empty() || !CellSizeAllowed(cellWidth, cellHeight)) return {};
  return WalkText(text, 0x80, vertical, [&](uint32_t ch, std::string_view, int64_t ax, int64_t ay) {
    return DrawGlyph(half, bitmap, ch, Saturate(x + ax), Saturate(y + ay), cellWidth, cellHeight,
                     color, canvas);
  });
}

TTextExtent TBitmapFont::DrawGlyph(const THalf& half, TARGB8888* bitmap, uint32_t ch, int32_t x,
                                   int32_t y, int32_t cellWidth, int32_t cellHeight, uint32_t color,
                                   ITextCanvas* canvas) const {
  const BitmapFontFile& h = half.Header;
  const int32_t index = BitmapFontIndex(ch);
  // The low four bits are the column, the next four the row and the rest the page: 0x123 is column
  // 3, row 2 of page 1. Zero means the font lacks the character.
  const uint32_t g = h.GlyphIndex[static_cast<size_t>(index)];
  if (g == 0) return {};
  // Advances are in 1/128 of the cell: 64 in a cell 32 wide moves the pen by 16.
  const TTextExtent extent{(cellWidth * h.AdvanceX[static_cast<size_t>(index)]) >> 7,
                           (cellHeight * h.AdvanceY[static_cast<size_t>(index)]) >> 7};
  if (ch == 0x20 || ch == 0x8140 || (color >> 24) == 0 || (g >> 8) >= half.Pages.size() || !bitmap)
    return extent;
  const bool native = cellWidth == h.CellWidth && cellHeight == h.CellHeight;

  // The cell in its page, against the page (a cell may hang over a narrow page) and the
  // target; both native and scaled drawing clip the same way.
  float sx1 = static_cast<float>((g & 15) * h.CellWidth),
        sy1 = static_cast<float>(((g >> 4) & 15) * h.CellHeight);
  float sx2 = sx1 + h.CellWidth, sy2 = sy1 + h.CellHeight;
  float dx1 = static_cast<float>(x), dy1 = static_cast<float>(y);
  float dx2 = dx1 + static_cast<float>(cellWidth), dy2 = dy1 + static_cast<float>(cellHeight);
  if (!ClipScaled(dx1, dy1, dx2, dy2, sx1, sy1, sx2, sy2, h.PageWidth, h.PageHeight,
                  static_cast<float>(bitmap->GetWidth()), static_cast<float>(bitmap->GetHeight())))
    return extent;
  const int32_t left = Trunc(dx1), top = Trunc(dy1);
  const int32_t width = std::min(Trunc(std::nearbyint(dx2 - dx1)), bitmap->GetWidth() - left);
  const int32_t height = std::min(Trunc(std::nearbyint(dy2 - dy1)), bitmap->GetHeight() - top);
  // Pixels are written in pairs below, so a width under 2 has nothing to draw.
  if (width < 2 || height < 1 || left < 0 || top < 0) return extent;
  // The canvas is told before any pixel is read; its answer is not needed, since the blend reads
  // the destination in either case.
  if (canvas) canvas->Touch(left, top, left + width, top + height);

  // With ColorFlag set the text colour is added to the palette colour and only its alpha
  // multiplies; otherwise all four channels multiply.
  uint32_t add = 0, k = color;
  if (h.ColorFlag != 0) {
    add = color & 0xFFFFFF;
    k = (color & 0xFF000000) | 0xFFFFFF;
  }
  auto textPixel = [&](uint32_t d, uint8_t p) {
    const uint32_t s = h.Palette[p];
    uint32_t m = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      const uint32_t v = std::min<uint32_t>(255, ((s >> shift) & 0xFF) + ((add >> shift) & 0xFF));
      m |= ((v * ((k >> shift) & 0xFF)) >> 8) << shift;
    }
    // The pixel's alpha, halved to 0 to 127, is the weight, and the blend aims at alpha 255, so
    // drawing moves the destination towards opaque.
    return WeighPixel(d, m | 0xFF000000, static_cast<int32_t>((m >> 24) >> 1));
  };

  const std::vector<uint8_t>& page = half.Pages[g >> 8];
  const int32_t srcLeft = Trunc(sx1), srcTop = Trunc(sy1);
  // Source positions run in 1/1024 pixel. A 32-pixel cell drawn 48 wide steps by 682, so column 3
  // reads source column 2046 >> 10 = 1.
  const uint32_t stepX =
      native ? 1024 : static_cast<uint32_t>(Trunc((double{sx2} - sx1) * 1024 / width));
  const uint32_t stepY =
      native ? 1024 : static_cast<uint32_t>(Trunc((double{sy2} - sy1) * 1024 / height));
  const uint32_t fx = native ? 0 : static_cast<uint32_t>(Trunc((sx1 - std::trunc(sx1)) * 1024.0));
  const uint32_t fy = native ? 0 : static_cast<uint32_t>(Trunc((sy1 - std::trunc(sy1)) * 1024.0));
  // Held at the page's last column, since the second pixel of a pair or a rounded width could step
  // past it.
  auto column = [&](uint32_t u) { return std::min<int64_t>(srcLeft + (u >> 10), h.PageWidth - 1); };
  uint32_t v = fy;
  for (int32_t r = 0; r < height; ++r, v += stepY) {
    const int64_t srcRow = std::min<int64_t>(srcTop + (v >> 10), h.PageHeight - 1);
    const uint8_t* s = page.data() + srcRow * h.PageWidth;
    uint32_t* d = bitmap->Row(top + r) + left;
    uint32_t u = fx;
    for (int32_t p = 0; p + 1 < width; p += 2, u += 2 * stepX) {
      const uint8_t i0 = s[column(u)], i1 = s[column(u + stepX)];
      // Index 0 is skipped only when both pixels have it; beside an inked pixel it is blended
      // through its palette entry like any other.
      if (i0 == 0 && i1 == 0) continue;
      d[p] = textPixel(d[p], i0);
      d[p + 1] = textPixel(d[p + 1], i1);
    }
  }
  return extent;
}

// Slots

void TARGB8888Font::Clear() {
  name_.clear();
  systemFont_.reset();
  bitmapFont_.reset();
}

bool TARGB8888Font::SetSystemFont(std::string_view face, uint8_t style, int32_t quality,
                                  bool centre) {
  return SetSystemFontEx(face, style, quality, DefaultFontEffects(), centre);
}

bool TARGB8888Font::SetSystemFontEx(std::string_view face, uint8_t style, int32_t quality,
                                    const TFontEffects& effects, bool centre) {
  // The face and effects may be this font's own (a slot re-set from itself): copy them
  // before Clear frees them.
  std::string ownFace(face);
  TFontEffects ownEffects = effects;
  // Both setters clear first, so a slot never holds a system font and a bitmap font together.
  Clear();
  name_ = ownFace;
  systemFont_ = std::make_unique<TSystemFont>(ownFace, style, quality, ownEffects, centre);
  return true;
}

bool TARGB8888Font::LoadBitmapFont(std::string_view name, TStream* horizontal, TStream* vertical) {
  // Refused before Clear, so the slot keeps its font. A load that fails later returns false with
  // the old font already gone.
  if (!horizontal && !vertical) return false;
  std::string ownName(name);  // may be this font's own name
  Clear();
  name_ = ownName;
  bitmapFont_ = std::make_unique<TBitmapFont>();
  return bitmapFont_->LoadFromStreams(horizontal, vertical);
}

int32_t TARGB8888Font::GetCellWidth() const {
  // A slot without a bitmap font reports 32, as does one whose halves are both empty; the
  // horizontal half comes before the vertical.
  if (!bitmapFont_) return 32;
  if (!bitmapFont_->Horizontal().Pages.empty()) return bitmapFont_->Horizontal().Header.CellWidth;
  if (!bitmapFont_->Vertical().Pages.empty()) return bitmapFont_->Vertical().Header.CellWidth;
  return 32;
}

int32_t TARGB8888Font::GetCellHeight() const {
  if (!bitmapFont_) return 32;
  if (!bitmapFont_->Horizontal().Pages.empty()) return bitmapFont_->Horizontal().Header.CellHeight;
  if (!bitmapFont_->Vertical().Pages.empty()) return bitmapFont_->Vertical().Header.CellHeight;
  return 32;
}

TTextExtent TARGB8888Font::DrawText(TARGB8888* bitmap, std::string_view text, int32_t x, int32_t y,
                                    int32_t cellWidth, int32_t cellHeight, uint32_t color,
                                    bool vertical, ITextCanvas* canvas) {
  TTextExtent extent;
  if (systemFont_)
    extent =
        systemFont_->DrawText(bitmap, text, x, y, cellWidth, cellHeight, color, vertical, canvas);
  if (bitmapFont_)
    extent =
        bitmapFont_->DrawText(bitmap, text, x, y, cellWidth, cellHeight, color, vertical, canvas);
  return extent;
}

const std::string& DefaultFontFace() {
  return Sjis(u8"ＭＳ ゴシック");
}

std::array<TARGB8888Font, kFontSlots>& FontSlots() {
  static std::array<TARGB8888Font, kFontSlots>* slots = [] {
    // Never deleted, so the slots remain usable while other static objects are destroyed at exit.
    auto* s = new std::array<TARGB8888Font, kFontSlots>();
    for (TARGB8888Font& f : *s) f.SetSystemFont(DefaultFontFace(), 0, 1, false);
    return s;
  }();
  return *slots;
}

void ResetFontSlots() {
  // The slot objects are reused, so references to them stay valid, while the fonts they owned are
  // replaced.
  for (TARGB8888Font& f : FontSlots()) f.SetSystemFont(DefaultFontFace(), 0, 1, false);
  SystemFontCache().Clear();
}

TTextExtent TARGB8888::DrawText(std::string_view text, int32_t cellWidth, int32_t cellHeight,
                                int32_t x, int32_t y, uint32_t color, int32_t fontIndex,
                                bool vertical, ITextCanvas* canvas) {
  if (Empty() || text.empty()) return {};
  auto& slots = FontSlots();
  // An index outside the slots selects slot 0 rather than failing.
  TARGB8888Font& font = slots[fontIndex >= 0 && fontIndex < kFontSlots ? fontIndex : 0];
  return WalkText(text, 0x80, vertical,
                  [&](uint32_t, std::string_view one, int64_t ax, int64_t ay) {
                    TTextExtent e = font.DrawText(this, one, Saturate(x + ax), Saturate(y + ay),
                                                  cellWidth, cellHeight, color, vertical, canvas);
                    // The choice is made per character, so one line can mix both fonts, each
                    // character advancing by the extent of the font that drew it.
                    if (e == TTextExtent{})
                      e = slots[0].DrawText(this, one, Saturate(x + ax), Saturate(y + ay),
                                            cellWidth, cellHeight, color, vertical, canvas);
                    return e;
                  });
}

}  // namespace vek
