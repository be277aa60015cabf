// Rendering one character of an installed font into a square of one-bit coverage,
// the way the engine's glyph cache wants it: installed families found through
// fontconfig, glyphs drawn by FreeType.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

struct TGlyphRendering {
  int32_t Side = 0;               // the square is Side x Side pixels
  std::vector<uint8_t> Coverage;  // rows top-down, each pixel 0 or 255
  int32_t TextWidth = 0;          // the character's advance at this height
  int32_t TextHeight = 0;         // the line height, which is the requested height
  // The smallest box holding every inked pixel, [left, right) x [top, bottom); all 0 when
  // nothing is inked. Kept while drawing, so that nobody scans the square for it.
  int32_t InkLeft = 0, InkTop = 0, InkRight = 0, InkBottom = 0;
  // Marks pixel (x, y) inked: its coverage and the ink box.
  void Ink(int32_t x, int32_t y);
};

class IGlyphRasterizer {
 public:
  virtual ~IGlyphRasterizer() = default;
  // Draws character `code` (code page 932: two bytes when above 0x7FFF, the lead byte
  // high) of family `face` (code page 932) with its cell top at row 0 and its origin at
  // column 0, sized so that ascent plus descent fill `height` pixels. The square's side is
  // `height`. False, out empty, when nothing can be rendered.
  virtual bool Render(std::string_view face, uint32_t code, int32_t height,
                      TGlyphRendering& out) = 0;
};

// The rasteriser in use: FreeType's unless SetGlyphRasterizer gave another (null
// restores it). Main thread only.
IGlyphRasterizer& GlyphRasterizer();
void SetGlyphRasterizer(IGlyphRasterizer* rasterizer);

// The installed font families that cover Japanese, Shift-JIS, each once, sorted; a
// family known by a Japanese name goes by it. Names that have no Shift-JIS form or
// begin with "@" are left out.
std::vector<std::string> InstalledJapaneseFamilies();

}  // namespace vek
