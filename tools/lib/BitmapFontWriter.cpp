/*
 * Builds a font file as a fixed 66634-byte head followed by the page pixels. The head holds the
 * glyph table, advances, palette and page sizes at fixed offsets. Table entries and cell positions
 * both derive from a glyph's place in the list plus one, so the two loops over the glyphs must
 * number them alike.
 */
#include "tools/lib/BitmapFontWriter.h"

#include <algorithm>
#include <stdexcept>

#include "platform/LittleEndian.h"

namespace vek::tools {
std::string WriteBitmapFont(const TOfFont& font) {
  const size_t glyphs = font.Glyphs.size();
  // Cell 0 stays blank, hence the extra one: 255 glyphs fit one page, 256 need two. The count is
  // stored in a single byte.
  const uint32_t pageCount = static_cast<uint32_t>((glyphs + 1 + 255) / 256);
  if (pageCount > 255) throw std::invalid_argument("too many glyphs");
  const uint32_t pw = font.PageWidth ? font.PageWidth : 16u * font.CellWidth;
  const uint32_t ph = font.PageHeight ? font.PageHeight : 16u * font.CellHeight;
  std::string out(66634, '\0');
  auto* bytes = reinterpret_cast<uint8_t*>(out.data());
  for (size_t i = 0; i < glyphs; ++i) {
    const TOfGlyph& g = font.Glyphs[i];
    // Entries left at zero have no glyph. If two glyphs share an index, the later one wins.
    le::PutU16(bytes + 64 + 2 * static_cast<size_t>(g.Index), static_cast<uint32_t>(i + 1));
    out[32832 + static_cast<size_t>(g.Index)] = static_cast<char>(g.AdvanceX);
    out[49216 + static_cast<size_t>(g.Index)] = static_cast<char>(g.AdvanceY);
  }
  for (size_t i = 0; i < 256; ++i) {
    le::PutU16(bytes + 65600 + 4 * i, font.Palette[i] & 0xFFFF);
    le::PutU16(bytes + 65602 + 4 * i, font.Palette[i] >> 16);
  }
  le::PutU16(bytes + 66624, font.CellWidth);
  le::PutU16(bytes + 66626, font.CellHeight);
  out[66628] = static_cast<char>(pageCount);
  le::PutU16(bytes + 66629, pw);
  le::PutU16(bytes + 66631, ph);
  out[66633] = static_cast<char>(font.ColorFlag);

  std::string pages(static_cast<size_t>(pageCount) * pw * ph, '\0');
  for (size_t i = 0; i < glyphs; ++i) {
    const size_t g = i + 1;
    // Glyph number 300 lands on page 1, column 12, row 2.
    const size_t page = g >> 8, col = g & 15, row = (g >> 4) & 15;
    const std::vector<uint8_t>& cell = font.Glyphs[i].Cell;
    for (size_t y = 0; y < font.CellHeight; ++y)
      for (size_t x = 0; x < font.CellWidth; ++x) {
        const size_t px = col * font.CellWidth + x, py = row * font.CellHeight + y;
        const size_t from = y * font.CellWidth + x;
        // Clips cells to a smaller custom page; a short cell leaves its remaining pixels zero.
        if (px < pw && py < ph && from < cell.size())
          pages[page * pw * ph + py * pw + px] = static_cast<char>(cell[from]);
      }
  }
  return out + pages;
}

}  // namespace vek::tools
