// Writer of ".of" bitmap fonts for tests and fuzz seeds: glyph cells are laid out in
// order on 16 x 16-cell pages, glyph number i (from 1) in cell i of the page i shr 8.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vek::tools {

struct TOfGlyph {
  int32_t Index = 0;          // table index (0..16383) the glyph answers
  std::vector<uint8_t> Cell;  // CellWidth x CellHeight palette indices, rows top-down
  uint8_t AdvanceX = 128;     // in 1/128 of the cell
  uint8_t AdvanceY = 128;
};

struct TOfFont {
  uint16_t CellWidth = 8;
  uint16_t CellHeight = 8;
  std::array<uint32_t, 256> Palette{};
  uint8_t ColorFlag = 0;
  std::vector<TOfGlyph> Glyphs;
  // Page sides; 0 takes 16 cells.
  uint16_t PageWidth = 0;
  uint16_t PageHeight = 0;
};

std::string WriteBitmapFont(const TOfFont& font);

}  // namespace vek::tools
