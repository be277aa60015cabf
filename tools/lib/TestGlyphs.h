// A glyph rasteriser for tests that need text without FreeType: coverage from a pattern
// (a solid square by default), advances of a whole cell for two-byte characters and half
// a cell for one-byte ones, every call recorded. While a TScopedGlyphs lives it serves
// every installed face, and the font slots and glyph cache start fresh.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/GlyphRaster.h"
#include "tools/lib/TestServices.h"

namespace vek::tools {

class TTestRasterizer : public IGlyphRasterizer {
 public:
  struct TCall {
    std::string Face;
    uint32_t Code;
    int32_t Height;
  };
  std::vector<TCall> Calls;
  // Whether pixel (x, y) of a square of that side is inked; empty: all of them.
  std::function<bool(int32_t x, int32_t y, int32_t side)> On;
  // The advance at that side.
  std::function<int32_t(uint32_t code, int32_t side)> Width = [](uint32_t code, int32_t side) {
    return code > 0xFF ? side : side / 2;
  };

  bool Render(std::string_view face, uint32_t code, int32_t height, TGlyphRendering& out) override;
};

class TScopedGlyphs {
 public:
  TScopedGlyphs();   // installs Rasterizer, resets the slots and the cache
  ~TScopedGlyphs();  // the system's rasteriser back, slots and cache reset again
  TScopedGlyphs(const TScopedGlyphs&) = delete;
  TScopedGlyphs& operator=(const TScopedGlyphs&) = delete;
  TTestRasterizer Rasterizer;

 private:
  TScopedOverride installed_;
};

}  // namespace vek::tools
