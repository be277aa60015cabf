// Which pixels of a message window's text surface still hold the colour it was last
// filled with: per row, the span of columns that text, a picture glyph or a scroll may
// have changed since. Text runs along rows (or down columns that move left), so one span
// a row keeps each new glyph's box apart from what went before. Glyphs on untouched
// pixels then skip reading them, and a page clear refills only what was drawn.
//
// A page clear may also be deferred: the spans then become what the clear still owes,
// and the next page's glyphs, written whole over them, pay for what they cover, so that
// a page's pixels are not written twice. Settle pays the rest.
#pragma once
#include <cstdint>
#include <vector>

#include "imaging/ARGB8888Font.h"

namespace vek {

class TARGB8888;

class TTextSurfaceMap final : public ITextCanvas {
 public:
  // A surface of this size whose pixels are unknown.
  void Reset(int32_t width, int32_t height);
  // The surface moved by (dx, dy), the uncovered part filled with fill. Settle first.
  void Shifted(int32_t dx, int32_t dy, uint32_t fill);
  // Every pixel that may differ from color is to be filled with it; then all count as
  // plain. Deferred, the fill is owed until boxes or Settle pay it: until then nothing but
  // the boxes this map answers may read or write the surface.
  void Refill(TARGB8888& surface, uint32_t color, bool deferred = false);
  // Pays whatever a deferred fill still owes.
  void Settle();

  // Owed pixels in the box's rows are paid first, so the box may be read.
  bool Touch(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
  // Owed pixels inside a plain box are left to the caller, who writes them all.
  bool TouchWhole(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
  uint32_t Background() const override { return background_; }

  bool Known() const { return known_; }

 private:
  // Columns fit 16 bits, so that a glyph's rows share few cache lines and their test
  // runs many rows a step; a wider surface is never plain.
  static constexpr int32_t kMaxWidth = 32767;
  // Entries past the last row, so that a box's rows are taken eight at a time.
  static constexpr size_t kSlack = 8;

  // Records the box as touched; whether it lay inside and untouched.
  bool Mark(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void DropIfResized();
  void SettleRows(int32_t y1, int32_t y2);
  // A plain box [x1, x2) over rows [y1, y2) is written whole: owed spans give up what it
  // covers; a piece the box leaves on its left inside a span is paid now.
  void PayWithBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

  int32_t width_ = 0, height_ = 0;
  // Per row the touched columns [from, to); an empty row holds (max, min), which no box
  // overlaps and a union replaces.
  std::vector<int16_t> from_, to_;
  // Per row the columns a deferred fill still owes, empty as above; rows outside
  // [owedTop_, owedBottom_) owe nothing, and nothing is owed while owedSurface_ is null.
  std::vector<int16_t> owedFrom_, owedTo_;
  TARGB8888* owedSurface_ = nullptr;
  int32_t owedTop_ = 0, owedBottom_ = 0;
  uint32_t background_ = 0;
  bool known_ = false;  // while false no pixel counts as plain
};

}  // namespace vek
