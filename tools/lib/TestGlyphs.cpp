/*
 * Serves glyphs computed from a pattern and puts that source in the system rasteriser's place for
 * one scope.
 */
#include "tools/lib/TestGlyphs.h"

#include "imaging/ARGB8888Font.h"

namespace vek::tools {

bool TTestRasterizer::Render(std::string_view face, uint32_t code, int32_t height,
                             TGlyphRendering& out) {
  Calls.push_back({std::string(face), code, height});
  out.Side = height;
  if (!On) {
    // A solid square, the common case, in one fill.
    out.Coverage.assign(static_cast<size_t>(height) * height, 255);
    // The right and bottom edges lie one past the last inked pixel: at height 16 the ink covers 0
    // to 15.
    out.InkLeft = out.InkTop = 0;
    out.InkRight = out.InkBottom = height;
  } else {
    out.Coverage.assign(static_cast<size_t>(height) * height, 0);
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < height; ++x)
        if (On(x, y, height)) out.Ink(x, y);
  }
  out.TextWidth = Width(code, height);
  out.TextHeight = height;
  return true;
}

TScopedGlyphs::TScopedGlyphs() : installed_(OverrideGlyphRasterizer(&Rasterizer)) {
  ResetFontSlots();
}

TScopedGlyphs::~TScopedGlyphs() {
  // Restored by hand, as the member would otherwise go only after the reset below.
  installed_.Restore();
  ResetFontSlots();
}

}  // namespace vek::tools
