// Which pixels of a message window's text surface still hold the colour it was last
// filled with: per row, the span of columns that text, a picture glyph or a scroll may
// have changed since. Text runs along rows (or down columns that move left), so one span
// a row keeps each new glyph's box apart from what went before. Glyphs on untouched
// pixels then skip reading them, and a page clear refills only what was drawn.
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
  // The surface moved by (dx, dy), the uncovered part filled with fill.
  void Shifted(int32_t dx, int32_t dy, uint32_t fill);
  // Fills with color every pixel that may differ from it; then all are plain.
  void Refill(TARGB8888& surface, uint32_t color);

  bool Touch(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
  uint32_t Background() const override { return background_; }

  bool Known() const { return known_; }

 private:
  // Columns fit 16 bits, so that a glyph's rows share few cache lines and their test
  // runs many rows a step; a wider surface is never plain.
  static constexpr int32_t kMaxWidth = 32767;
  // Entries past the last row, so that a box's rows are taken eight at a time.
  static constexpr size_t kSlack = 8;
  int32_t width_ = 0, height_ = 0;
  // Per row the touched columns [from, to); an empty row holds (max, min), which no box
  // overlaps and a union replaces.
  std::vector<int16_t> from_, to_;
  uint32_t background_ = 0;
  bool known_ = false;  // while false no pixel counts as plain
};

}  // namespace vek
